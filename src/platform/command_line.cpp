/*
 * Handles a command line as plain text in both directions: one function builds a line from
 * separate arguments, the other cuts the program's name off a finished line.
 */
#include "platform/command_line.h"

namespace tresorio {

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        bool quote = a.empty() || a.find_first_of(" \"\t") != std::string::npos;
        if (!quote) {
            out += a;
            continue;
        }
        out += '"';
        // Only quotes are doubled; backslashes pass through unchanged, so a"b becomes "a""b".
        for (char c : a) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string CommandLineArgumentsText(const std::string& commandLine) {
    size_t pos = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        // An opening quote that is never closed makes the whole text the name, leaving no
        // arguments.
        pos = commandLine.find('"', 1);
        pos = pos == std::string::npos ? commandLine.size() : pos + 1;
    } else {
        pos = commandLine.find_first_of(" \t");
        if (pos == std::string::npos) pos = commandLine.size();
    }
    pos = commandLine.find_first_not_of(" \t", pos);
    return pos == std::string::npos ? std::string() : commandLine.substr(pos);
}

}  // namespace tresorio
