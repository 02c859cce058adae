// Firebird's tools of the Windows demo installation (copied as gbak.exe,
// gfix.exe, isql.exe, gstat.exe into its Firebird folders): each hands its
// arguments on to the Linux tool of the same name beside it (the demo's
// wrapper of Debian's tool, with that folder as Firebird's root), with the
// Windows paths among them as the Linux paths the server opens, and ends with
// the Linux tool's exit code and output. The credentials travel in the
// environment, as they came. The version resource is a Firebird 3 tool's,
// since the backup picks gbak's switches by it.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "linux_handover.h"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 99;
    wchar_t self[MAX_PATH];
    std::wstring name(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    name = name.substr(name.find_last_of(L'\\') + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
    // Through sh: a restore brings the wrapper back without its execute bit.
    std::vector<std::string> args{"/bin/sh", handover::UnixPath(handover::OwnFolder() + name)};
    if (args[1].empty()) return 99;
    for (int i = 1; i < argc; ++i) args.push_back(handover::MapArgument(argv[i]));
    LocalFree(argv);
    std::string output;
    const int code = handover::RunLinux(args, output);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    return code < 0 ? 99 : code;
}
