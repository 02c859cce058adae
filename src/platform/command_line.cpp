/*
 * Builds one text from the arguments, quoting only those that need it.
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
        // a"b becomes "a""b", and an empty argument becomes "", so it keeps its place in the line.
        out += '"';
        for (char c : a) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string ProcessCommandLine() { return JoinCommandLine(ProcessArguments()); }

}  // namespace tresorio
