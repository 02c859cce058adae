// The product's Firebird service installer (instsvc.exe) of the Windows demo
// installation, copied into each of its Firebird folders. It carries out the
// command lines the switch of the Firebird instance runs, through the
// system's service manager:
//   instsvc stop -n NAME            stops FirebirdServerNAME, waits until stopped
//   instsvc remove -z -n NAME       deletes it (stopped first)
//   instsvc install -auto [-superserver] -guardian -z -n NAME
//                                   registers this folder's firebird.exe as
//                                   FirebirdServerNAME ("-s NAME" its argument)
//   instsvc start -n NAME           starts it, waits until it runs
// The guardian of the real installer is left out. Exit code 0 when done, 1 on
// failure, with the reason and Windows' error number on stderr.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "linux_handover.h"

namespace {

int Fail(const char* what, DWORD error = GetLastError()) {
    std::fprintf(stderr, "instsvc: %s (%lu)\n", what, static_cast<unsigned long>(error));
    return 1;
}

// Waits up to 20 s until the service is in `state`; false when it stopped
// on the way to another state or the time passed.
bool WaitFor(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 400; ++i) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) return false;
        if (status.dwCurrentState == state) return true;
        if (status.dwCurrentState == SERVICE_STOPPED && i > 0) return false;
        Sleep(50);
    }
    return false;
}

int Stop(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
        return Fail("the service does not stop");
    return WaitFor(service, SERVICE_STOPPED) ? 0 : Fail("the service did not stop", ERROR_TIMEOUT);
}

int Install(SC_HANDLE manager, const std::wstring& service, const std::wstring& instance) {
    const std::wstring path = L"\"" + handover::OwnFolder() + L"firebird.exe\" -s " + instance;
    SC_HANDLE made = CreateServiceW(manager, service.c_str(), (L"Firebird Server - " + instance).c_str(),
                                    SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!made) return Fail("the service could not be installed");
    CloseServiceHandle(made);
    return 0;
}

int Act(SC_HANDLE manager, const std::wstring& action, const std::wstring& instance) {
    const std::wstring name = L"FirebirdServer" + instance;
    if (action == L"install") return Install(manager, name, instance);
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    if (!service) return Fail("the service is not installed");
    int result = 0;
    if (action == L"stop") {
        result = Stop(service);
    } else if (action == L"remove") {
        result = Stop(service);
        if (result == 0 && !DeleteService(service)) result = Fail("the service could not be removed");
    } else if (action == L"start") {
        if (!StartServiceW(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            result = Fail("the service does not start");
        else if (!WaitFor(service, SERVICE_RUNNING))
            result = Fail("the service did not start", ERROR_TIMEOUT);
    } else {
        result = Fail("usage: instsvc stop|remove|install|start -n NAME", ERROR_INVALID_PARAMETER);
    }
    CloseServiceHandle(service);
    return result;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return Fail("usage: instsvc stop|remove|install|start -n NAME", ERROR_INVALID_PARAMETER);
    const std::wstring action = argv[1];
    std::wstring instance;
    for (int i = 2; i < argc; ++i)
        if (std::wstring(argv[i]) == L"-n" && i + 1 < argc) instance = argv[++i];
    LocalFree(argv);
    if (instance.empty()) return Fail("no instance name (-n NAME)", ERROR_INVALID_PARAMETER);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return Fail("the service manager cannot be opened");
    const int result = Act(manager, action, instance);
    CloseServiceHandle(manager);
    return result;
}
