/*
 * Puts one frame around the backend calls: clear the thread's failure detail, refuse what can be
 * refused beforehand, call the backend's Do method, then store the result as the thread's last
 * error. A backend records a detail through NoteServiceFailureDetail while it runs, and the caller
 * collects it afterwards on the same thread. The rest chooses the manager in use: an override
 * pointer goes before the process's own manager, which is made on first use under a mutex.
 */
#include "platform/service_manager.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/last_error.h"

namespace tresorio {
namespace {

thread_local std::string tFailureDetail;

std::mutex gOwnMutex;
std::unique_ptr<ServiceManager> gOwn;
// Managers replaced by InstallServiceManager: kept until the process ends,
// because a caller on another thread may still hold GetServiceManager's reference.
std::vector<std::unique_ptr<ServiceManager>> gRetired;
std::atomic<ServiceManager*> gOverride{nullptr};

// A manager that cannot reach anything, for a kind we do not know: every
// operation fails instead of acting on a guessed manager.
class UnavailableServiceManager final : public ServiceManager {
public:
    explicit UnavailableServiceManager(std::string why) : fWhy(std::move(why)) {}

protected:
    int DoConnect(bool) override {
        NoteServiceFailureDetail(fWhy);
        return winerr::kDatabaseDoesNotExist;
    }
    int DoOpen(const std::string&, unsigned, std::unique_ptr<ServiceHandle>&) override {
        NoteServiceFailureDetail(fWhy);
        return winerr::kDatabaseDoesNotExist;
    }

private:
    std::string fWhy;
};


}  // namespace

int ServiceHandle::Finish(int result) {
    // Set after the backend has run, so the last error matches the returned number even if system
    // calls inside the backend changed it.
    SetLastErrorQV(result);
    return result;
}

int ServiceHandle::QueryStatus(ServiceStatusInfo& status) {
    tFailureDetail.clear();
    status = {};
    // A handle opened without the right is refused here and the backend is not called. `status` is
    // already reset, so no old values remain in it.
    if (!(fRights & srQueryStatus)) return Finish(winerr::kAccessDenied);
    return Finish(DoQueryStatus(status));
}

int ServiceHandle::Control(ServiceControlCode code) {
    tFailureDetail.clear();
    unsigned need = code == ServiceControlCode::Stop ? srStop : srPauseContinue;
    if (!(fRights & need)) return Finish(winerr::kAccessDenied);
    return Finish(DoControl(code));
}

int ServiceHandle::Start() {
    tFailureDetail.clear();
    if (!(fRights & srStart)) return Finish(winerr::kAccessDenied);
    return Finish(DoStart());
}

int ServiceHandle::Delete() {
    tFailureDetail.clear();
    if (!(fRights & srDelete)) return Finish(winerr::kAccessDenied);
    return Finish(DoDelete());
}

int ServiceHandle::QueryCommandLine(std::string& commandLine) {
    tFailureDetail.clear();
    commandLine.clear();
    if (!(fRights & srQueryConfig)) return Finish(winerr::kAccessDenied);
    return Finish(DoQueryCommandLine(commandLine));
}

int ServiceHandle::TerminateProcess(uint32_t processId) {
    tFailureDetail.clear();
    if (!(fRights & srQueryStatus)) return Finish(winerr::kAccessDenied);
    // For POSIX kill, 0 means the caller's own process group and 1 is init; an id above 0x7fffffff
    // would turn negative as a signed pid, which addresses a group.
    if (processId <= 1 || processId > 0x7fffffffu) return Finish(winerr::kInvalidParameter);
    return Finish(DoTerminateProcess(processId));
}

int ServiceManager::Connect(bool allAccess) {
    tFailureDetail.clear();
    int r = DoConnect(allAccess);
    SetLastErrorQV(r);
    return r;
}

int ServiceManager::Open(const std::string& name, unsigned rights, std::unique_ptr<ServiceHandle>& handle) {
    tFailureDetail.clear();
    handle.reset();
    int r = DoOpen(name, rights, handle);
    // Keeps the rule that the handle is set exactly when the result is 0: a handle left by a
    // failing backend is dropped, and success without a handle becomes kGenFailure.
    if (r != 0) handle.reset();
    else if (!handle) r = winerr::kGenFailure;
    SetLastErrorQV(r);
    return r;
}

std::string TakeServiceFailureDetail() {
    std::string d;
    d.swap(tFailureDetail);
    return d;
}

void NoteServiceFailureDetail(std::string detail) { tFailureDetail = std::move(detail); }

bool IsValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    if (name[0] == '.' || name[0] == '-') return false;
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
    // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and
    // count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

ServiceManager& GetServiceManager() {
    if (ServiceManager* m = gOverride.load(std::memory_order_acquire)) return *m;
    std::lock_guard lock(gOwnMutex);
    if (!gOwn) gOwn = CreateDefaultServiceManager();
    return *gOwn;
}

void InstallServiceManager(std::unique_ptr<ServiceManager> manager) {
    std::lock_guard lock(gOwnMutex);
    if (gOwn) gRetired.push_back(std::move(gOwn));
    // With a null `manager` the next GetServiceManager that finds no override makes the default
    // one again.
    gOwn = std::move(manager);
}

std::unique_ptr<ServiceManager> CreateUnavailableServiceManager(std::string why) {
    return std::make_unique<UnavailableServiceManager>(std::move(why));
}

ServiceManager* InstalledServiceManager() { return gOverride.load(std::memory_order_acquire); }

void SetServiceManager(ServiceManager* manager) { gOverride.store(manager, std::memory_order_release); }

}  // namespace tresorio
