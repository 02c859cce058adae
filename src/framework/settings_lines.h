// A whole settings section (or registry key) as one text: "name=value" lines,
// or, for a list, its values in the order of their numbered names. The ini
// and the registry store read and compare sections in this one form.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tresorio {

// The lines of `text` ("\n" or "\r\n"); a final line break adds no empty line.
std::vector<std::string> SplitSettingLines(const std::string& text);
// The lines joined with "\n".
std::string JoinSettingLines(const std::vector<std::string>& lines);

// The section's values as text: "name=value" lines in their order, or with
// `asList` the values named 0, 1, 2, ... each on the line of its number
// (missing numbers give empty lines; other names and numbers above 100000 are
// left out).
std::string SettingValuesAsText(const std::vector<std::pair<std::string, std::string>>& values, bool asList);

}  // namespace tresorio
