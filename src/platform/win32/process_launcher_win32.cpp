// Child processes through CreateProcessW: the command line quoted the way the
// C runtime splits it, the extra variables in the child's environment block
// (never on its command line), standard output and error into one pipe read
// without waiting (PeekNamedPipe). A child is never ended by the runner.
#include <algorithm>
#include <map>

#include "platform/clock.h"
#include "platform/process_launcher.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

#include <tlhelp32.h>

namespace tresorio {
namespace {

constexpr uint32_t kWaitSliceMs = 20;
constexpr DWORD kPipeBytes = 1 << 16;

// One argument quoted for CommandLineToArgvW and the C runtime: backslashes
// before a quote are doubled, the quote is escaped.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The inherited environment with the extra variables in place of same-named
// ones (names compared without case, as Windows does), sorted as the system
// expects.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> vars(
        [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; e && *e; e += wcslen(e) + 1) {
        const std::wstring s = e;
        const size_t eq = s.find(L'=', 1);
        if (eq != std::wstring::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    if (block) FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : extra) vars[Wide(name)] = Wide(value);
    std::wstring out;
    for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
    return out + L'\0';
}

class WinChildProcess final : public ChildProcess {
public:
    WinChildProcess(TWinHandle process, DWORD pid, TWinHandle out)
        : fProcess(std::move(process)), fPid(pid), fOut(std::move(out)) {}

    int ProcessId() const override { return static_cast<int>(fPid); }
    NativeHandle OutputHandle() const override {
        return fOut.Valid() ? reinterpret_cast<NativeHandle>(fOut.Get()) : kNoHandle;
    }
    size_t OutputBytesWaiting() override {
        DWORD n = 0;
        if (!fOut.Valid() || !PeekNamedPipe(fOut.Get(), nullptr, 0, nullptr, &n, nullptr)) return 0;
        return n;
    }
    bool HasEnded() override {
        if (fEnded) return true;
        if (WaitForSingleObject(fProcess.Get(), 0) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        fExitCode = GetExitCodeProcess(fProcess.Get(), &code) ? code : 0xFFFFFFFFu;
        fEnded = true;
        return true;
    }
    uint32_t ExitCode() const override { return fEnded ? fExitCode : 0; }
    TChildWait WaitStep(uint32_t maxMs) override {
        Clock& clock = GetClock();
        const uint64_t start = clock.TickMs();
        for (;;) {
            if (HasEnded()) return TChildWait::cwEnded;
            if (OutputBytesWaiting() > 0) return TChildWait::cwOutputWaiting;
            const uint64_t elapsed = clock.TickMs() - start;
            if (elapsed >= maxMs) return TChildWait::cwTimedOut;
            clock.SleepMs(static_cast<uint32_t>(std::min<uint64_t>(kWaitSliceMs, maxMs - elapsed)));
        }
    }

private:
    TWinHandle fProcess;
    DWORD fPid;
    TWinHandle fOut;
    bool fEnded = false;
    uint32_t fExitCode = 0;
};

class WinProcessLauncher final : public ProcessLauncher {
public:
    int Launch(const TProcessLaunchRequest& request, std::unique_ptr<ChildProcess>& child) override {
        child.reset();
        std::wstring cmd = Quoted(Wide(request.program));
        for (const std::string& a : request.arguments) cmd += L" " + Quoted(Wide(a));
        std::wstring env = EnvironmentBlock(request.extraEnvironment);

        TWinHandle readEnd, writeEnd;
        if (request.captureOutput) {
            SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
            HANDLE r = nullptr, w = nullptr;
            if (!CreatePipe(&r, &w, &sa, kPipeBytes)) return static_cast<int>(GetLastError());
            readEnd = TWinHandle(r);
            writeEnd = TWinHandle(w);
            // Only the child's end is inherited.
            SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(request.showWindow);
        if (request.captureOutput) {
            si.dwFlags |= STARTF_USESTDHANDLES;
            si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            si.hStdOutput = writeEnd.Get();
            si.hStdError = writeEnd.Get();
        }
        PROCESS_INFORMATION pi{};
        const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (request.newConsole ? CREATE_NEW_CONSOLE : 0);
        if (!CreateProcessW(Wide(request.program).c_str(), cmd.data(), nullptr, nullptr, request.captureOutput, flags,
                            env.data(), nullptr, &si, &pi))
            return static_cast<int>(GetLastError());
        writeEnd.Reset();  // the child holds its own copy; the end of data comes when it closes it
        CloseHandle(pi.hThread);
        child = std::make_unique<WinChildProcess>(TWinHandle(pi.hProcess), pi.dwProcessId, std::move(readEnd));
        return 0;
    }

    bool ProgramFileExists(const std::string& program) override {
        const DWORD a = program.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(program).c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Compares the full image names of the running processes.
    bool IsProgramRunning(const std::string& program) override {
        if (program.empty()) return false;
        TWinHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snap.Valid()) return false;
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        for (BOOL more = Process32FirstW(snap.Get(), &e); more; more = Process32NextW(snap.Get(), &e)) {
            TWinHandle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID));
            if (!p.Valid()) continue;
            wchar_t buf[MAX_PATH * 4];
            DWORD len = MAX_PATH * 4;
            if (QueryFullProcessImageNameW(p.Get(), 0, buf, &len) &&
                SameText(Narrow(std::wstring_view(buf, len)), program))
                return true;
        }
        return false;
    }
};

}  // namespace

ProcessLauncher& SystemProcessLauncher() {
    static WinProcessLauncher launcher;
    return launcher;
}

}  // namespace tresorio
