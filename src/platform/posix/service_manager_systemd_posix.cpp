// systemd as the service manager, through systemctl.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/posix/service_manager_tool_posix.h"
#include "platform/service_manager.h"
#include "platform/service_manager_systemd_parse.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Unit files we may remove: the administrator's, never a package's.
constexpr const char* kOwnUnitDir = "/etc/systemd/system/";

// Turns a failed start of systemctl into a service error: ENOENT gives kFileNotFound and the text
// "not found", another errno is noted as a number and gives kGenFailure.
int SystemctlNotRunnable(const std::string& tool, const posix::ServiceToolResult& r) {
    NoteServiceFailureDetail("systemd: cannot run " + tool + ": " +
                             (r.spawnError == ENOENT ? std::string("not found") : std::to_string(r.spawnError)));
    return r.spawnError == ENOENT ? winerr::kFileNotFound : winerr::kGenFailure;
}

// One unit, driven through systemctl. Each operation first calls Show for the current state and
// decides on that, because nothing is cached between calls; those that change something then go
// through Run.
class SystemdServiceHandle final : public ServiceHandle {
public:
    SystemdServiceHandle(const std::string& name, unsigned rights, std::string unit, std::string tool)
        : ServiceHandle(name, rights), fUnit(std::move(unit)), fTool(std::move(tool)) {}

protected:
    int DoQueryStatus(ServiceStatusInfo& status) override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        int r = Show(st, props);
        // Filled in only on success, so a failed query leaves the caller's status as it was.
        if (r == 0) status = {st.state, st.processId};
        return r;
    }

    int DoControl(ServiceControlCode code) override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        if (int r = Show(st, props)) return r;
        if (st.state == kServiceStopped) return winerr::kServiceNotActive;
        // A unit in transition takes no control, not even a stop; the caller has to wait until it
        // settles.
        if (st.state == kServiceStartPending || st.state == kServiceStopPending)
            return winerr::kServiceCannotAcceptCtrl;
        // With --no-block systemctl returns once the job is queued, so 0 means the stop was
        // accepted, not that the unit has stopped. The "--" keeps a unit name that begins with a
        // dash from being read as an option.
        if (code == ServiceControlCode::Stop) return Run({"stop", "--no-block", "--", fUnit});
        return Run({code == ServiceControlCode::Pause ? "freeze" : "thaw", "--", fUnit});
    }

    int DoStart() override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        if (int r = Show(st, props)) return r;
        // Pending and paused states also count as already running; a start is queued only from the
        // stopped state.
        if (st.state != kServiceStopped) return winerr::kServiceAlreadyRunning;
        return Run({"start", "--no-block", "--", fUnit});
    }

    // Deletes in a fixed order: the unit must be stopped, its file must lie in kOwnUnitDir, then
    // it is disabled, the file removed and systemd told to reload.
    int DoDelete() override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        if (int r = Show(st, props)) return r;
        if (st.state != kServiceStopped) return winerr::kServiceCannotAcceptCtrl;
        std::string file = props["FragmentPath"];
        // rfind from position 0 matches only a prefix, so an empty path is refused too. The "/.."
        // test stops a path such as /etc/systemd/system/../x.service, which has the prefix but
        // leads out of the folder.
        if (file.rfind(kOwnUnitDir, 0) != 0 || file.find("/..") != std::string::npos) {
            NoteServiceFailureDetail("systemd: unit file " + file + " of " + fUnit + " is not under " + kOwnUnitDir +
                                     "; not removed");
            return winerr::kAccessDenied;
        }
        // Must come before the removal: systemctl reads the unit file's install section to find
        // the links to take away. A failure here does not stop the deletion.
        Run({"disable", "--", fUnit});
        std::error_code ec;
        // The error_code form does not throw, and a file that is already gone is no error, so the
        // reload still follows.
        std::filesystem::remove(file, ec);
        if (ec) {
            NoteServiceFailureDetail("systemd: cannot remove " + file + ": " + ec.message());
            return ec == std::errc::permission_denied ? winerr::kAccessDenied : winerr::kGenFailure;
        }
        // Until the reload systemd keeps working from the unit definition it has loaded.
        return Run({"daemon-reload"});
    }

    int DoQueryCommandLine(std::string& commandLine) override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        if (int r = Show(st, props)) return r;
        commandLine = SystemdCommandLineFromExecStart(props["ExecStart"]);
        return 0;
    }

    int DoTerminateProcess(uint32_t processId) override {
        SystemdUnitStatus st;
        std::map<std::string, std::string> props;
        if (int r = Show(st, props)) return r;
        // The caller's id may be stale: if it saw 812 and the unit has since restarted as 940,
        // nothing is killed.
        if (st.processId != processId) {
            NoteServiceFailureDetail("systemd: process " + std::to_string(processId) +
                                     " is no longer the main process of " + fUnit);
            return winerr::kInvalidParameter;
        }
        return Run({"kill", "--kill-whom=main", "--signal=SIGKILL", "--", fUnit});
    }

private:
    // Reads state and raw properties in one systemctl call. A unit that is not found or is masked
    // comes back as an error even though systemctl itself exited with 0, so callers go on only
    // with a loaded unit.
    int Show(SystemdUnitStatus& st, std::map<std::string, std::string>& props) {
        auto r = posix::RunServiceTool({fTool, "show",
                                        "--property=LoadState,ActiveState,SubState,FreezerState,MainPID,ExecStart,"
                                        "FragmentPath",
                                        "--", fUnit});
        if (r.spawnError) return SystemctlNotRunnable(fTool, r);
        if (r.exitCode != 0) {
            NoteServiceFailureDetail("systemd: systemctl show " + fUnit + ": " + Trim(r.output));
            return SystemctlFailureError(r.output);
        }
        props = ParseSystemctlShow(r.output);
        st = SystemdStatusFromShow(props);
        if (st.notFound) return winerr::kServiceDoesNotExist;
        if (st.masked) return winerr::kServiceDisabled;
        return 0;
    }

    // Takes args by value because the tool goes in front: {"stop", ...} becomes {fTool, "stop",
    // ...}, which is why args[1] is the verb in the message. A timed-out tool has exit code -1 and
    // so ends in the failure branch.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), fTool);
        auto r = posix::RunServiceTool(args);
        if (r.spawnError) return SystemctlNotRunnable(fTool, r);
        if (r.exitCode == 0) return 0;
        NoteServiceFailureDetail("systemd: systemctl " + args[1] + " " + fUnit + ": " + Trim(r.output));
        return SystemctlFailureError(r.output);
    }

    std::string fUnit, fTool;
};

class SystemdServiceManager final : public ServiceManager {
public:
    explicit SystemdServiceManager(std::string tool) : fTool(std::move(tool)) {}

protected:
    int DoConnect(bool) override {
        struct stat st{};
        // This folder exists only when systemd is the running init system; an installed systemctl
        // alone would not prove that.
        if (stat("/run/systemd/system", &st) != 0 || !S_ISDIR(st.st_mode)) {
            NoteServiceFailureDetail("systemd: not running on this machine");
            return winerr::kDatabaseDoesNotExist;
        }
        return 0;
    }

    int DoOpen(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) override {
        std::string unit = SystemdUnitName(name);
        if (unit.empty()) {
            NoteServiceFailureDetail("systemd: invalid unit name \"" + SanitizeUtf8(name) + "\"");
            return winerr::kInvalidName;
        }
        if (int r = DoConnect(false)) return r;
        // The probe always carries srQueryStatus, so the existence check does not depend on the
        // rights asked for. The handle given out is a second one with just the caller's rights.
        auto h = std::make_unique<SystemdServiceHandle>(name, rights | srQueryStatus, unit, fTool);
        ServiceStatusInfo probe;
        if (int r = h->QueryStatus(probe)) return r;  // a unit systemd does not know is no service
        handle = std::make_unique<SystemdServiceHandle>(name, rights, unit, fTool);
        return 0;
    }

private:
    std::string fTool;
};

}  // namespace

std::unique_ptr<ServiceManager> CreateSystemdServiceManager(const std::string& systemctlProgram) {
    return std::make_unique<SystemdServiceManager>(systemctlProgram);
}

}  // namespace tresorio
