// The command line as Windows hands it over (one text): for the program's
// own parser as it is, and split into arguments the way the C runtime splits
// it for main() (blanks outside double quotes separate, "\"" inside a quoted
// argument is a quote) for ProcessArguments.
#include "platform/command_line.h"
#include "platform/win32/wide.h"

#include <shellapi.h>

namespace tresorio {

std::vector<std::string> ProcessArguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.push_back(Narrow(argv[i]));
    LocalFree(argv);
    if (!args.empty()) args[0] = ExecutablePath();
    return args;
}

std::string ProcessCommandLine() {
    // The arguments as the operator wrote them: the parser splits them at
    // blanks outside double quotes and nothing else, so that in
    // /filename:"X:\dir\" the folder keeps its last delimiter.
    const std::string args = CommandLineArgumentsText(Narrow(GetCommandLineW()));
    const std::string program = JoinCommandLine({ExecutablePath()});
    return args.empty() ? program : program + " " + args;
}

std::string ExecutablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return Narrow(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace tresorio
