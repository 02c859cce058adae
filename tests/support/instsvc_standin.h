// Stand-ins of the product's Firebird service installer: "instsvc" scripts in
// Firebird/bin/ and Firebird/30/ of a program folder that record each run
// ("bin stop -n KorviInstance") in <program folder>instsvc.log.
#pragma once
#include <sys/stat.h>

#include <string>

#include "support/temp_tree.h"

namespace tresorio::test {

// `exitCode` is what every run answers.
inline void MakeInstsvcStandIns(const std::string& programDir, int exitCode = 0) {
    for (const char* generation : {"bin", "30"}) {
        std::string tool = programDir + "Firebird/" + generation + "/instsvc";
        WriteText(tool, std::string("#!/bin/sh\necho \"") + generation + " $*\" >>'" + programDir +
                            "instsvc.log'\nexit " + std::to_string(exitCode) + "\n");
        chmod(tool.c_str(), 0755);
    }
}

}  // namespace tresorio::test
