// runit as the service manager: a service is a folder of the service directory
// that runsvdir watches, driven through sv.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/posix/service_manager_tool_posix.h"
#include "platform/service_manager.h"
#include "platform/service_manager_runit_parse.h"
#include "platform/text.h"

namespace tresorio {
namespace {

int ErrnoToWinError(int e) {
    switch (e) {
        case 0: return 0;
        case EACCES:
        case EPERM: return winerr::kAccessDenied;
        case ENOENT:
        case ENOTDIR: return winerr::kServiceDoesNotExist;
        default: return winerr::kGenFailure;
    }
}

bool IsDir(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that another user owns may hold a planted pid file or control
// pipe; we act only on folders of our own user or of root.
int CheckOwner(const std::string& path, const std::string& name) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : ErrnoToWinError(errno);
    if (st.st_uid == geteuid() || st.st_uid == 0) return 0;
    NoteServiceFailureDetail("runit: " + path + " of service " + name + " belongs to user " +
                             std::to_string(st.st_uid) + ", not to us; refused");
    return winerr::kAccessDenied;
}

int ConnectDir(const std::string& dir, bool allAccess) {
    if (dir.empty()) {
        NoteServiceFailureDetail("runit: no service directory (TRESORIO_SERVICE_DIR)");
        return winerr::kDatabaseDoesNotExist;
    }
    if (!IsDir(dir)) {
        NoteServiceFailureDetail("runit: service directory " + dir + " does not exist");
        return winerr::kDatabaseDoesNotExist;
    }
    if (allAccess && access(dir.c_str(), W_OK) != 0) {
        NoteServiceFailureDetail("runit: service directory " + dir + " is not writable");
        return winerr::kAccessDenied;
    }
    return 0;
}

class RunitServiceHandle final : public ServiceHandle {
public:
    RunitServiceHandle(const std::string& name, unsigned rights, std::string dir, std::string sv)
        : ServiceHandle(name, rights), fDir(std::move(dir)), fPath(fDir + "/" + name), fSv(std::move(sv)) {}

protected:
    int DoQueryStatus(ServiceStatusInfo& status) override {
        SvStatusInfo info;
        int r = Status(info);
        if (r != 0) return r;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        status = {SettledRunitState(info, now.tv_sec, static_cast<uint32_t>(now.tv_nsec)), info.processId};
        return 0;
    }

    int DoControl(ServiceControlCode code) override {
        SvStatusInfo info;
        if (int r = Status(info)) return r;
        if (info.state == kServiceStopped) return winerr::kServiceNotActive;
        if (info.state == kServiceStartPending || info.state == kServiceStopPending)
            return winerr::kServiceCannotAcceptCtrl;
        if (code == ServiceControlCode::Stop) return WantDown();
        return RunSv(code == ServiceControlCode::Pause ? "pause" : "cont", fPath);
    }

    int DoStart() override {
        SvStatusInfo info;
        if (int r = Status(info)) return r;
        // A service told to stop that has not ended (it ignores its stop
        // signal) is wanted up again, as Windows keeps running a service that
        // never answered its stop: runsv leaves it running, or runs it again
        // once it ends.
        if (info.state == kServiceStopPending) return WantUpAgain();
        if (info.state != kServiceStopped) return winerr::kServiceAlreadyRunning;
        // A service meant to be down until asked runs once, like a Windows
        // service that is not restarted when it ends; one normally up is
        // supervised again.
        return RunSv(NormallyDown() ? "once" : "up", fPath);
    }

    int DoDelete() override {
        SvStatusInfo info;
        if (int r = Status(info)) return r;
        if (info.state != kServiceStopped) {
            NoteServiceFailureDetail("runit: service " + Name() + " is not down; not removed");
            return winerr::kServiceCannotAcceptCtrl;
        }
        // runsvdir ignores folders whose names start with a dot: the rename
        // takes the service away at once, then its runsv is told to exit.
        static std::atomic<unsigned> counter{0};
        std::string gone = fDir + "/." + Name() + ".deleted-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++);
        if (rename(fPath.c_str(), gone.c_str()) != 0) {
            int e = errno;
            NoteServiceFailureDetail("runit: cannot remove " + fPath + ": " + std::to_string(e));
            return ErrnoToWinError(e);
        }
        if (info.answer == SvAnswer::Ok) {  // a runsv supervises it: tell it to exit
            auto r = posix::RunServiceTool({fSv, "exit", gone});
            if (r.spawnError) {
                rename(gone.c_str(), fPath.c_str());
                return ToolMissing(r);
            }
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::error_code ec;
            std::filesystem::remove_all(gone, ec);
            if (!ec) break;
            GetClock().SleepMs(50);  // runsv may still be writing its status while it exits
        }
        return 0;
    }

    int DoQueryCommandLine(std::string& commandLine) override {
        std::string runPath = fPath + "/run";
        std::ifstream in(runPath, std::ios::binary);
        if (!in) return ErrnoToWinError(errno);
        std::string text(65536, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        commandLine = ParseRunScriptCommandLine(text, runPath);
        return 0;
    }

    int DoTerminateProcess(uint32_t processId) override {
        // runsv writes the pid of the process it supervises; anything else
        // is no longer this service's process.
        std::ifstream in(fPath + "/supervise/pid");
        std::string text;
        std::getline(in, text);
        if (Trim(text) != std::to_string(processId)) {
            NoteServiceFailureDetail("runit: process " + std::to_string(processId) +
                                     " is no longer the process of service " + Name());
            return winerr::kInvalidParameter;
        }
        int e = posix::KillProcessNow(processId);
        if (e == ESRCH) return winerr::kInvalidParameter;
        return ErrnoToWinError(e);
    }

private:
    int ToolMissing(const posix::ServiceToolResult& r) {
        NoteServiceFailureDetail("runit: cannot run " + fSv + ": " +
                                 (r.spawnError == ENOENT ? std::string("not found") : std::to_string(r.spawnError)));
        return r.spawnError == ENOENT ? winerr::kFileNotFound : ErrnoToWinError(r.spawnError);
    }

    // The status record runsv keeps is read directly (a status read is part
    // of every poll of a wait, so it must be cheap); sv reads the same record.
    // Only a record we cannot read asks sv.
    // A service normally up that runs while wanted down has taken its stop
    // and not yet ended: stop pending, as Windows reports it. (One normally
    // down runs so when it was started once.)
    int Status(SvStatusInfo& info) {
        const int r = RawStatus(info);
        if (r == 0 && info.state == kServiceRunning && info.runningWantedDown && !NormallyDown())
            info.state = kServiceStopPending;
        return r;
    }

    bool NormallyDown() const {
        struct stat st{};
        return stat((fPath + "/down").c_str(), &st) == 0;
    }

    int RawStatus(SvStatusInfo& info) {
        int fd = open((fPath + "/supervise/ok").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            int e = errno;
            if (e == ENXIO || e == ENOENT) {  // no runsv: stopped until runsvdir picks it up
                info = {SvAnswer::NotSupervised, kServiceStopped, 0};
                return 0;
            }
            if (e == EACCES || e == EPERM) {
                NoteServiceFailureDetail("runit: " + fPath + "/supervise/ok: access denied");
                return winerr::kAccessDenied;
            }
        } else {
            close(fd);
            std::ifstream in(fPath + "/supervise/status", std::ios::binary);
            char record[64];
            in.read(record, sizeof record);
            info = ParseSuperviseStatus(std::string_view(record, static_cast<size_t>(in.gcount())));
            if (info.answer == SvAnswer::Ok) return 0;
        }
        auto r = posix::RunServiceTool({fSv, "status", fPath});
        if (r.spawnError) return ToolMissing(r);
        info = ParseSvStatus(r.output, fPath);
        switch (info.answer) {
            case SvAnswer::Ok: return 0;
            case SvAnswer::NotSupervised:  // nothing runs it: stopped until runsvdir picks it up
                info = {SvAnswer::NotSupervised, kServiceStopped, 0};
                return 0;
            case SvAnswer::Missing: return winerr::kServiceDoesNotExist;
            case SvAnswer::AccessDenied:
                NoteServiceFailureDetail("runit: " + Trim(r.output));
                return winerr::kAccessDenied;
            case SvAnswer::Unknown: break;
        }
        NoteServiceFailureDetail("runit: sv status " + Name() + ": " + Trim(r.output));
        return winerr::kGenFailure;
    }

    // runsv takes the command from its control pipe when it gets to it; a
    // caller that looks at once must not still see the stop pending.
    int WantUpAgain() {
        if (int r = RunSv("up", fPath)) return r;
        SvStatusInfo info;
        for (int i = 0; i < 50 && Status(info) == 0 && info.state == kServiceStopPending; ++i) GetClock().SleepMs(20);
        return 0;
    }

    // The same for a stop: as on Windows, once the request is accepted the
    // service reads stop pending (or stopped), never running as before, so a
    // restart right after a cancelled stop wait sees that it must start it.
    int WantDown() {
        if (int r = RunSv("down", fPath)) return r;
        SvStatusInfo info;
        for (int i = 0; i < 50 && Status(info) == 0 && info.state == kServiceRunning; ++i) GetClock().SleepMs(20);
        return 0;
    }

    int RunSv(const char* cmd, const std::string& path) {
        auto r = posix::RunServiceTool({fSv, cmd, path});
        if (r.spawnError) return ToolMissing(r);
        if (r.exitCode == 0) return 0;
        NoteServiceFailureDetail("runit: sv " + std::string(cmd) + " " + Name() + ": " + Trim(r.output));
        switch (ClassifySvFailure(r.output)) {
            case SvAnswer::NotSupervised: return winerr::kServiceRequestTimeout;
            case SvAnswer::AccessDenied: return winerr::kAccessDenied;
            case SvAnswer::Missing: return winerr::kServiceDoesNotExist;
            default: return winerr::kGenFailure;
        }
    }

    std::string fDir, fPath, fSv;
};

class RunitServiceManager final : public ServiceManager {
public:
    RunitServiceManager(std::string dir, std::string sv) : fDir(std::move(dir)), fSv(std::move(sv)) {
        while (fDir.size() > 1 && fDir.back() == '/') fDir.pop_back();
    }

protected:
    int DoConnect(bool allAccess) override { return ConnectDir(fDir, allAccess); }

    int DoOpen(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) override {
        if (!IsValidServiceName(name)) {
            NoteServiceFailureDetail("runit: invalid service name \"" + SanitizeUtf8(name) + "\"");
            return winerr::kInvalidName;
        }
        if (int r = ConnectDir(fDir, (rights & srDelete) != 0)) return r;
        std::string path = fDir + "/" + name;
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) {
            int e = errno;
            if (e == ENOENT || e == ENOTDIR) return winerr::kServiceDoesNotExist;
            NoteServiceFailureDetail("runit: cannot open " + path + ": " + std::to_string(e));
            return ErrnoToWinError(e);
        }
        struct stat run{};
        if (!S_ISDIR(st.st_mode) || stat((path + "/run").c_str(), &run) != 0 || !S_ISREG(run.st_mode))
            return winerr::kServiceDoesNotExist;
        if (int r = CheckOwner(path, name)) return r;
        if (int r = CheckOwner(path + "/supervise", name)) return r;
        if (rights & (srStart | srStop | srPauseContinue | srDelete)) {
            std::string control = path + "/supervise/control";
            if (access(control.c_str(), F_OK) == 0 && access(control.c_str(), W_OK) != 0) {
                NoteServiceFailureDetail("runit: " + control + " is not writable");
                return winerr::kAccessDenied;
            }
        }
        handle = std::make_unique<RunitServiceHandle>(name, rights, fDir, fSv);
        return 0;
    }

private:
    std::string fDir, fSv;
};

}  // namespace

std::unique_ptr<ServiceManager> CreateRunitServiceManager(const std::string& serviceDir, const std::string& svProgram) {
    return std::make_unique<RunitServiceManager>(serviceDir, svProgram);
}

}  // namespace tresorio
