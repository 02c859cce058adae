// Reading what systemctl tells about a unit. Pure functions, tested against
// recorded output.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tresorio {

// "Key=Value" lines of `systemctl show` (a value keeps its "=" signs).
std::map<std::string, std::string> ParseSystemctlShow(std::string_view output);

struct SystemdUnitStatus {
    bool loaded = false;     // LoadState=loaded
    bool notFound = false;   // LoadState=not-found (or empty: no such unit)
    bool masked = false;     // LoadState=masked
    int state = 0;           // ServiceStateValue
    uint32_t processId = 0;  // MainPID
};

// ActiveState/SubState/FreezerState/MainPID to the Windows states:
// active = running (frozen = paused, freezing = pause pending, thawing =
// continue pending), activating/reloading = start pending, deactivating =
// stop pending, inactive/failed = stopped.
SystemdUnitStatus SystemdStatusFromShow(const std::map<std::string, std::string>& props);

// The command line of an ExecStart value ("{ path=/usr/bin/x ; argv[]=/usr/bin/x -a ; ... }")
// with the program in double quotes: "\"/usr/bin/x\" -a". "" when there is none.
std::string SystemdCommandLineFromExecStart(std::string_view execStart);

// A unit name for `name`: ".service" added when it has no unit type; "" when
// the name is not a valid unit name (only letters, digits and ":_.\@-", not
// starting with "-" or ".", no "..", at most 255 characters).
std::string SystemdUnitName(const std::string& name);

// The Windows error for the output of a failed systemctl command.
int SystemctlFailureError(std::string_view output);

}  // namespace tresorio
