// A child program for the Windows platform tests. It carries out one action:
//   hold FILE MS   open FILE shared with nobody, write "held", wait MS, exit
//   lock NAME      take the global single-instance lock NAME and write
//                  "existed" or "alone"
//   czech          write a Czech sentence to standard output
//   cmdline FILE   write into FILE what the program's parser makes of the
//                  command line: the value of "filename", then whether the
//                  switch "verify" is there
#include <windows.h>

#include <string>

#include "framework/cmdline.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/console.h"
#include "platform/instance_lock.h"
#include "platform/win32/wide.h"

int main(int argc, char** argv) {
    using namespace tresorio;
    const std::string action = argc > 1 ? argv[1] : "";
    if (action == "hold" && argc > 3) {
        // The name arrives in the ANSI code page through argv; the wide
        // command line keeps every letter.
        const std::string name = ProcessArguments()[2];
        TWinHandle h(CreateFileW(WidePath(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) return 2;
        WriteStdText(TStdStream::ssOut, "held\n");
        Sleep(static_cast<DWORD>(std::stoul(argv[3])));
        return 0;
    }
    if (action == "lock" && argc > 2) {
        auto lock = InstanceLock::Acquire(TInstanceScope::isGlobal, argv[2]);
        if (!lock) return 2;
        WriteStdText(TStdStream::ssOut, lock->ExistedBefore() ? "existed\n" : "alone\n");
        return 0;
    }
    if (action == "cmdline" && argc > 2) {
        const TCmdLineQV& cl = CmdLineQV();
        const std::string seen = cl.GetCmdValue("filename", "<none>") + "\n" + (cl.IsThereSwitch("verify") ? "verify" : "-");
        return FsWriteFileReplacing(ProcessArguments()[2], seen) ? 0 : 2;
    }
    if (action == "czech") {
        WriteStdText(TStdStream::ssOut, "Příliš žluťoučký kůň úpěl ďábelské ódy\n");
        return 0;
    }
    return 1;
}
