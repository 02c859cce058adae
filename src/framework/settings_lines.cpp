/*
 * Converts a section between one text and its lines, and builds that text from name and value
 * pairs.
 */
#include "framework/settings_lines.h"

#include <charconv>

namespace tresorio {

std::vector<std::string> SplitSettingLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(pos, e - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // "a\n" leaves pos at the size and ends the loop, so no empty line follows; "a\n\n" gives
        // "a" and one empty line.
        pos = e + 1;
    }
    return lines;
}

std::string JoinSettingLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string SettingValuesAsText(const std::vector<std::pair<std::string, std::string>>& values, bool asList) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : values) {
        if (!asList) {
            lines.push_back(name + "=" + value);
            continue;
        }
        size_t n = 0;
        auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
        if (ec != std::errc() || p != name.data() + name.size() || n > 100000) continue;
        // Names may come in any order: "2" and then "0" make three lines, the middle one empty.
        // The limit above keeps one large number from making a huge list.
        if (lines.size() <= n) lines.resize(n + 1);
        lines[n] = value;
    }
    return JoinSettingLines(lines);
}

}  // namespace tresorio
