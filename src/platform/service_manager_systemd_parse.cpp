/*
 * Turns systemctl's text into the Windows-style states, command lines and error codes of the
 * service layer, without running anything itself. ParseSystemctlShow builds the property map that
 * SystemdStatusFromShow reads, so it comes first; the other functions each work alone on one
 * string. Missing or unusable text raises no error of its own but ends as an empty string, a
 * stopped state or the general failure code.
 */
#include "platform/service_manager_systemd_parse.h"

#include <cctype>

#include "platform/service_manager.h"
#include "platform/text.h"

namespace tresorio {

std::map<std::string, std::string> ParseSystemctlShow(std::string_view output) {
    std::map<std::string, std::string> props;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(pos, end - pos);
        // When the last line has no newline, end is the text's size and pos lands one past it,
        // which ends the loop.
        pos = end + 1;
        // The first "=" splits the line, so "Environment=A=1" gives the key "Environment" and the
        // value "A=1". Lines without "=" or with nothing before it are dropped.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string value(line.substr(eq + 1));
        if (!value.empty() && value.back() == '\r') value.pop_back();
        // A key that comes twice keeps its last value.
        props[std::string(line.substr(0, eq))] = value;
    }
    return props;
}

SystemdUnitStatus SystemdStatusFromShow(const std::map<std::string, std::string>& props) {
    // An absent property reads as an empty string, so an empty map gives notFound, a stopped state
    // and process id 0.
    auto get = [&](const char* key) {
        auto it = props.find(key);
        return it == props.end() ? std::string() : it->second;
    };
    SystemdUnitStatus st;
    std::string load = get("LoadState");
    st.loaded = load == "loaded";
    st.notFound = load.empty() || load == "not-found";
    st.masked = load == "masked";
    std::string active = get("ActiveState"), freezer = get("FreezerState");
    if (active == "active" || active == "reloading") {
        st.state = active == "reloading" ? kServiceStartPending : kServiceRunning;
        // A frozen unit still reports itself active, so the freezer state has to override the
        // state set just above.
        if (freezer == "frozen") st.state = kServicePaused;
        else if (freezer == "freezing") st.state = kServicePausePending;
        else if (freezer == "thawing") st.state = kServiceContinuePending;
    } else if (active == "activating") {
        st.state = kServiceStartPending;
    } else if (active == "deactivating") {
        st.state = kServiceStopPending;
    } else {
        st.state = kServiceStopped;
    }
    std::string pid = get("MainPID");
    uint64_t n = 0;
    // At most ten digits keep std::stoull from overflowing, and the limit below keeps the id
    // within a positive signed 32-bit number: "4294967295" is all digits but yields 0.
    bool digits = !pid.empty() && pid.size() <= 10;
    for (char c : pid) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) n = std::stoull(pid);
    st.processId = digits && n < 0x80000000u ? static_cast<uint32_t>(n) : 0;
    return st;
}

std::string SystemdCommandLineFromExecStart(std::string_view execStart) {
    auto field = [&](std::string_view key) -> std::string {
        size_t at = execStart.find(key);
        if (at == std::string_view::npos) return "";
        size_t start = at + key.size();
        size_t end = execStart.find(" ;", start);
        if (end == std::string_view::npos) end = execStart.find(" }", start);
        if (end == std::string_view::npos) end = execStart.size();
        return Trim(execStart.substr(start, end - start));
    };
    std::string path = field("path=");
    if (path.empty()) return "";
    std::string argv = field("argv[]=");
    std::string args;
    // argv[] begins with the program itself, so the arguments start after the first blank:
    // "/usr/bin/x -a" leaves "-a", and "/usr/bin/x" leaves nothing.
    if (size_t blank = argv.find(' '); blank != std::string::npos) args = Trim(argv.substr(blank + 1));
    return "\"" + path + "\"" + (args.empty() ? "" : " " + args);
}

std::string SystemdUnitName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '-' || name[0] == '.') return "";
    if (name.find("..") != std::string::npos) return "";
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == ':' || c == '_' || c == '.' || c == '\\' || c == '@' || c == '-')) return "";
    size_t dot = name.rfind('.');
    static const char* kTypes[] = {"service", "socket", "target", "timer", "mount", "path", "slice", "scope"};
    // An ending outside the list counts as part of the name: "my.app" becomes "my.app.service",
    // while "my.timer" stays as it is.
    if (dot != std::string::npos) {
        std::string type = name.substr(dot + 1);
        for (const char* t : kTypes)
            if (type == t) return name;
    }
    std::string unit = name + ".service";
    // The suffix adds eight characters, so a name of 248 passes the first length check but is
    // refused here.
    return unit.size() > 255 ? "" : unit;
}

int SystemctlFailureError(std::string_view output) {
    // The first group that matches wins, whatever the case of the letters. A bus failure that also
    // says "Permission denied" is therefore reported as access denied.
    if (ContainsText(output, "access denied") || ContainsText(output, "authentication required") ||
        ContainsText(output, "permission denied"))
        return winerr::kAccessDenied;
    if (ContainsText(output, "not loaded") || ContainsText(output, "not found") ||
        ContainsText(output, "does not exist"))
        return winerr::kServiceDoesNotExist;
    if (ContainsText(output, "masked")) return winerr::kServiceDisabled;
    if (ContainsText(output, "System has not been booted with systemd") ||
        ContainsText(output, "Failed to connect to bus"))
        return winerr::kDatabaseDoesNotExist;
    return winerr::kGenFailure;
}

}  // namespace tresorio
