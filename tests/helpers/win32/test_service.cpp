// A real Windows service, run by the system's service manager, for the
// service manager's tests and the Windows demo installation:
//   test_service.exe MODE
//   normal        runs until STOP, pauses and continues on request
//   hang          answers STOP with STOP_PENDING and never stops (a server
//                 that hangs while closing)
//   korvi-server CLIENTS
//                 the product's database server (KorviServerSvc): while it
//                 runs it keeps "LoggedClients" of the key
//                 HKEY_LOCAL_MACHINE\SOFTWARE\Olvemark\Korvi\KServerSvc (32-bit
//                 view; CLIENTS at start, deleted at stop) and carries out the
//                 logout command of its subkey Commands: "Command" LOGOUTCLIENTS removes the
//                 clients containing "ORM_" (every client when "CommandData"
//                 is "1") and deletes "Command"
// Copied as firebird.exe into a Firebird folder of the demo installation, it
// is the Firebird instance service: it starts Debian's server through the
// folder's Linux wrapper "firebird" and reports RUNNING once the port of the
// folder's firebird.conf answers; STOP ends that server before it reports
// STOPPED, so a stopped service means a closed database. Copied as
// firebird.exe into a folder without a firebird.conf (the tests of the
// instance switch), it is a normal service.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "linux_handover.h"

namespace {

SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
SERVICE_STATUS gStatus{};
HANDLE gStopped = nullptr;
enum class Mode { normal, hang, korviServer, firebird } gMode = Mode::normal;
std::wstring gClients;

void Report(DWORD state, DWORD waitHint = 0, DWORD exitCode = NO_ERROR) {
    gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    gStatus.dwCurrentState = state;
    gStatus.dwControlsAccepted =
        state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    gStatus.dwWin32ExitCode = exitCode;
    gStatus.dwWaitHint = waitHint;
    ++gStatus.dwCheckPoint;
    SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            Report(SERVICE_STOP_PENDING, 3000);
            if (gMode != Mode::hang) SetEvent(gStopped);
            return NO_ERROR;
        case SERVICE_CONTROL_PAUSE:
            Report(SERVICE_PAUSED);
            return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE:
            Report(SERVICE_RUNNING);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// --- the database server's registry side ------------------------------------

constexpr const wchar_t* kServerKey = L"SOFTWARE\\Olvemark\\Korvi\\KServerSvc";

HKEY OpenKey(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t buf[1024];
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buf[size / sizeof(wchar_t)] = 0;
    return buf;
}

void SetClients(const std::wstring& clients) {
    gClients = clients;
    if (HKEY key = OpenKey(kServerKey)) {
        RegSetValueExW(key, L"LoggedClients", 0, REG_SZ, reinterpret_cast<const BYTE*>(clients.c_str()),
                       static_cast<DWORD>((clients.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

void PollCommand() {
    HKEY key = OpenKey(std::wstring(kServerKey) + L"\\Commands");
    if (!key) return;
    if (_wcsicmp(ReadText(key, L"Command").c_str(), L"LOGOUTCLIENTS") == 0) {
        const bool all = ReadText(key, L"CommandData") == L"1";
        std::wstring kept, rest = gClients + L",";
        for (size_t comma; (comma = rest.find(L',')) != std::wstring::npos; rest.erase(0, comma + 1)) {
            const std::wstring client = rest.substr(0, comma);
            if (client.empty() || all || client.find(L"ORM_") != std::wstring::npos) continue;
            kept += (kept.empty() ? L"" : L",") + client;
        }
        SetClients(kept);
        RegDeleteValueW(key, L"Command");
    }
    RegCloseKey(key);
}

void ForgetClients() {
    if (HKEY key = OpenKey(kServerKey)) {
        RegDeleteValueW(key, L"LoggedClients");
        RegCloseKey(key);
    }
}

// --- the Firebird server on Linux --------------------------------------------

int FirebirdPort() {
    std::string conf;
    if (!handover::ReadFileText(handover::OwnFolder() + L"firebird.conf", conf)) return 0;
    const size_t at = conf.find("RemoteServicePort");
    const size_t eq = at == std::string::npos ? at : conf.find('=', at);
    return eq == std::string::npos ? 0 : atoi(conf.c_str() + eq + 1);
}

bool PortAnswers(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(s);
    return ok;
}

// The server's process id file and output, outside the program folder. The
// wrapper runs through sh: a restore brings it back without its execute bit.
std::string RunFile(int port, const wchar_t* suffix) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return handover::UnixPath(std::wstring(temp) + L"korvi-firebird-" + std::to_wstring(port) + suffix);
}

bool StartFirebird(int port) {
    std::string output;
    const int code = handover::RunLinux(
        {"/bin/bash", "-c", "setsid sh \"$0\" </dev/null >>\"$1\" 2>&1 & echo $! >\"$2\"",
         handover::UnixPath(handover::OwnFolder() + L"firebird"), RunFile(port, L".out"), RunFile(port, L".pid")},
        output);
    if (code != 0) return false;
    for (int i = 0; i < 300; ++i) {
        if (PortAnswers(port)) return true;
        Sleep(50);
    }
    return false;
}

// Debian's server takes one and a half seconds to end on SIGTERM, longer
// than the product's stop sequence allows a service: a second, then SIGKILL.
void StopFirebird(int port) {
    std::string output;
    handover::RunLinux({"/bin/bash", "-c",
                        "pid=$(cat \"$0\" 2>/dev/null) || exit 0; kill \"$pid\" 2>/dev/null;"
                        " for i in $(seq 10); do kill -0 \"$pid\" 2>/dev/null || break; sleep 0.1; done;"
                        " kill -9 \"$pid\" 2>/dev/null; rm -f \"$0\"",
                        RunFile(port, L".pid")},
                       output);
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    gStatusHandle = RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
    if (!gStatusHandle) return;
    Report(SERVICE_START_PENDING, 20000);
    const int port = gMode == Mode::firebird ? FirebirdPort() : 0;
    if (gMode == Mode::firebird && (port == 0 || !StartFirebird(port))) {
        StopFirebird(port);
        Report(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    if (gMode == Mode::korviServer) SetClients(gClients);
    Report(SERVICE_RUNNING);
    while (WaitForSingleObject(gStopped, 200) == WAIT_TIMEOUT)
        if (gMode == Mode::korviServer) PollCommand();
    if (gMode == Mode::korviServer) ForgetClients();
    if (gMode == Mode::firebird) StopFirebird(port);
    Report(SERVICE_STOPPED);
}

Mode ModeOf(int argc, char** argv) {
    const std::wstring self = handover::OwnFolder();
    wchar_t path[MAX_PATH];
    std::wstring name(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    if (_wcsicmp(name.substr(self.size()).c_str(), L"firebird.exe") == 0 &&
        GetFileAttributesW((self + L"firebird.conf").c_str()) != INVALID_FILE_ATTRIBUTES)
        return Mode::firebird;
    if (argc > 1 && std::strcmp(argv[1], "hang") == 0) return Mode::hang;
    if (argc > 1 && std::strcmp(argv[1], "korvi-server") == 0) {
        if (argc > 2) gClients.assign(argv[2], argv[2] + std::strlen(argv[2]));
        return Mode::korviServer;
    }
    return Mode::normal;
}

}  // namespace

int main(int argc, char** argv) {
    gMode = ModeOf(argc, argv);
    if (gMode == Mode::firebird) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    gStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wchar_t name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
