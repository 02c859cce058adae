// Runs a Linux program from a Windows program under Wine and waits for its
// end, for the demo installation's Firebird: gbak.exe hands its work on to
// Debian's gbak, firebird.exe starts and stops Debian's server.
//
// Wine starts an ELF file given to CreateProcessW, but hands back no process
// handle, so neither its end nor its exit code can be waited for. The job
// therefore goes through a folder of its own in the temporary folder: the
// arguments (NUL-separated, as Linux paths), a small bash script that runs
// them with their output in "out" and writes the exit code to "code" last.
// The Linux program inherits this process's environment (the credentials
// among it) and never sees them on its command line.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace handover {

// The Linux path Wine maps a Windows path to ("Z:\tmp\x" -> "/tmp/x"), or
// the text unchanged when Wine does not map it.
inline std::string UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    static const auto toUnix =
        reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* unix = toUnix(path.c_str());
    if (!unix) return {};
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

inline std::string Narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// An argument with its Windows path (from the first "X:\") as a Linux path:
// "127.0.0.1/3050:Z:\data\db.fdb" -> "127.0.0.1/3050:/data/db.fdb".
inline std::string MapArgument(const std::wstring& arg) {
    for (size_t i = 0; i + 2 < arg.size(); ++i) {
        if (iswalpha(arg[i]) && arg[i + 1] == L':' && arg[i + 2] == L'\\') {
            const std::string unix = UnixPath(arg.substr(i));
            if (!unix.empty()) return Narrow(arg.substr(0, i)) + unix;
            break;
        }
    }
    return Narrow(arg);
}

inline bool WriteFileText(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok;
}

inline bool ReadFileText(const std::wstring& path, std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(h);
    return true;
}

constexpr const char* kScript =
    "cd \"$(dirname \"$0\")\" || exit 1\n"
    "mapfile -d '' args <args\n"
    "\"${args[@]}\" </dev/null >out 2>&1\n"
    "echo $? >code.new && mv code.new code\n";

// Runs argv (Linux paths) and waits for its end. Returns its exit code, or
// -1 when it could not be started; `output` receives its stdout and stderr.
inline int RunLinux(const std::vector<std::string>& argv, std::string& output) {
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp)) return -1;
    const std::wstring job = std::wstring(temp) + L"korvi-handover-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64());
    if (!CreateDirectoryW(job.c_str(), nullptr)) return -1;
    std::string args;
    for (const std::string& a : argv) args += a + '\0';
    const std::string script = UnixPath(job + L"\\run.sh");
    int code = -1;
    if (!script.empty() && WriteFileText(job + L"\\args", args) && WriteFileText(job + L"\\run.sh", kScript)) {
        std::wstring commandLine = L"bash \"" + std::wstring(script.begin(), script.end()) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(L"Z:\\bin\\bash", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &pi)) {
            if (pi.hProcess) CloseHandle(pi.hProcess);
            if (pi.hThread) CloseHandle(pi.hThread);
            std::string text;
            while (!ReadFileText(job + L"\\code", text)) Sleep(20);
            code = atoi(text.c_str());
            ReadFileText(job + L"\\out", output);
        }
    }
    for (const wchar_t* name : {L"\\args", L"\\run.sh", L"\\out", L"\\code"}) DeleteFileW((job + name).c_str());
    RemoveDirectoryW(job.c_str());
    return code;
}

// The folder of this program, with a final backslash.
inline std::wstring OwnFolder() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

}  // namespace handover
