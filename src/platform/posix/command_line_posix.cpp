/*
 * Rebuilds the arguments from the zero-terminated list in /proc, with the real program path as the
 * first.
 */
#include "platform/command_line.h"

#include <fstream>
#include <iterator>
#include <limits.h>
#include <unistd.h>

namespace tresorio {

std::vector<std::string> ProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string cur;
    for (char c : raw) {
        if (c == '\0') {
            // Each zero byte ends an argument, so empty ones are kept: "a", zero, zero gives "a"
            // and "".
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) args.push_back(cur);
    if (!args.empty()) args[0] = ExecutablePath();
    return args;
}

std::string ProcessCommandLine() { return JoinCommandLine(ProcessArguments()); }

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the returned length decides; a failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace tresorio
