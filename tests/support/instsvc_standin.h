// Stand-ins of the product's Firebird service installer: "instsvc" in
// Firebird/bin/ and Firebird/30/ of a program folder that records each run
// ("bin stop -n KorviInstance") in <program folder>instsvc.log. On POSIX a
// shell script; on Windows a copy of one program that does what the script
// does (tests/helpers/win32/instsvc_standin.cpp).
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/path.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

namespace tresorio::test {

// The stand-in of `generation` ("bin" or "30") below `programDir`.
inline std::string InstsvcStandIn(const std::string& programDir, const std::string& generation) {
    return programDir + SlashesToNative("Firebird/" + generation + "/") + ExecutableFileName("instsvc");
}

// `exitCode` is what every run answers.
inline void MakeInstsvcStandIns(const std::string& programDir, int exitCode = 0) {
    for (const char* generation : {"bin", "30"}) {
        const std::string tool = InstsvcStandIn(programDir, generation);
#ifdef _WIN32
        WriteText(tool, ReadText(std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/instsvc_standin.exe"));
        WriteText(FolderOfPath(tool) + "instsvc.exit", std::to_string(exitCode));
#else
        WriteText(tool, std::string("#!/bin/sh\necho \"") + generation + " $*\" >>'" + programDir +
                            "instsvc.log'\nexit " + std::to_string(exitCode) + "\n");
        chmod(tool.c_str(), 0755);
#endif
    }
}

// Lets the stand-ins' runs take their real time on `clock`: each slice of the
// wait on a run (10 ms of the clock) also lasts 10 ms, so the switch's limit
// per run holds in real time, as it must under Wine, where a program's start
// takes up to a second on a busy machine.
inline void RunStandInsInRealTime(FakeClock& clock) { clock.realSleepUs = 10000; }

// Leaves the stand-in `tool` in place but no longer a program the system
// runs: on POSIX without its execute bits, on Windows no executable file.
inline void MakeUnrunnable(const std::string& tool) {
#ifdef _WIN32
    WriteText(tool, "not a program\n");
#else
    chmod(tool.c_str(), 0644);
#endif
}

}  // namespace tresorio::test
