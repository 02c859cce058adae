/*
 * Splits a parameter text in one pass: the outer loop skips blanks and starts an argument, the
 * inner one builds it until an unquoted blank or the end.
 */
#include "platform/process_launcher_args.h"

namespace tresorio {

std::vector<std::string> SplitCommandLineArgs(std::string_view params) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = params.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    for (;;) {
        while (i < n && isBlank(params[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool inQuotes = false;
        while (i < n) {
            size_t slashes = 0;
            while (i < n && params[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && params[i] == '"') {
                // Backslashes count double only before a quote: three and a quote give one
                // backslash and a literal quote, two give one backslash and switch quoting.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';  // escaped quote
                } else if (inQuotes && i + 1 < n && params[i + 1] == '"') {
                    arg += '"';  // "" inside quotes
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
                continue;
            }
            arg.append(slashes, '\\');
            if (i >= n) break;
            if (!inQuotes && isBlank(params[i])) break;
            arg += params[i];
            ++i;
        }
        // Pushed even when empty, so "" still counts as an argument.
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace tresorio
