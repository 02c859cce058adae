// Asking the log's last lines whether something was logged.
#pragma once
#include <string>

#include "framework/log.h"

namespace tresorio::test {

// True when one of the log's last lines contains `what`.
inline bool LogHas(const std::string& what) {
    for (const auto& line : GlobalLogLastLines())
        if (line.find(what) != std::string::npos) return true;
    return false;
}

}  // namespace tresorio::test
