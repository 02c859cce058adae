// The key names of a registry editor's export file, and what is wrong with
// one of them: the checks of a backup's registry exports.
#pragma once
#include <string>
#include <vector>

namespace tresorio::test {

// The "[...]" lines of an export file (UTF-16LE with its mark, as the editors
// write it), without their brackets. Letters outside ASCII become "?": the
// keys of these checks are named in ASCII.
inline std::vector<std::string> RegFileKeyNames(const std::string& bytes) {
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
    std::vector<std::string> keys;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') keys.push_back(line.substr(1, line.size() - 2));
    }
    return keys;
}

// "" when `key` is a well-formed name of `exported` or a key below it: one
// "\" between parts, none last. Otherwise what is wrong.
inline std::string RegKeyNameProblem(const std::string& key, const std::string& exported) {
    if (key.rfind(exported, 0) != 0 || (key.size() > exported.size() && key[exported.size()] != '\\'))
        return key + " does not lie in " + exported;
    if (key.find("\\\\") != std::string::npos) return key + " has a doubled delimiter";
    if (!key.empty() && key.back() == '\\') return key + " ends with a delimiter";
    return "";
}

}  // namespace tresorio::test
