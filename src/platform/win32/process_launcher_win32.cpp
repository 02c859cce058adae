// Child processes through CreateProcessW: the command line quoted the way the
// C runtime splits it, the extra variables in the child's environment block
// (never on its command line), no console window of its own, standard output
// and error into one pipe read without waiting (PeekNamedPipe). A child is
// never ended by the runner: one that is let go while it runs keeps a reader
// on its pipe until it closes it, so it neither blocks on a full pipe nor
// fails on a broken one.
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/process_launcher.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

#include <tlhelp32.h>

namespace tresorio {
namespace {

constexpr DWORD kPipeBytes = 1 << 16;

// One argument quoted for CommandLineToArgvW and the C runtime: backslashes
// before a quote are doubled, the quote is escaped. `always` quotes also a
// plain text (the program's own name, which may hold blanks).
std::wstring Quoted(const std::wstring& arg, bool always = false) {
    if (!always && !arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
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

bool ValidVariable(const std::string& name, const std::string& value) {
    return !name.empty() && name.find_first_of(std::string("=\0", 2)) == std::string::npos &&
           value.find('\0') == std::string::npos;
}

// The inherited environment with the extra variables in place of same-named
// ones (names compared without case, as Windows does), sorted as the system
// expects. The hidden "=C:" entries of the current folders are kept.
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

// Reads a let-go child's pipe until the child (and every program that
// inherited the pipe from it) has closed it, then releases both handles.
void DrainInBackground(HANDLE pipe, HANDLE process) {
    std::thread([pipe, process] {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buf, sizeof buf, &got, nullptr)) {
        }
        CloseHandle(pipe);
        CloseHandle(process);
    }).detach();
}

class WinChildProcess final : public ChildProcess {
public:
    WinChildProcess(TWinHandle process, DWORD pid, TWinHandle out)
        : fProcess(std::move(process)), fPid(pid), fOut(std::move(out)) {}
    ~WinChildProcess() override {
        if (fOut.Valid() && (!HasEnded() || OutputReadable())) DrainInBackground(fOut.Release(), fProcess.Release());
    }
    WinChildProcess(const WinChildProcess&) = delete;
    WinChildProcess& operator=(const WinChildProcess&) = delete;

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

private:
    bool OutputReadable() override { return OutputBytesWaiting() > 0; }
    // On the system clock the slice waits on the process itself, so its end
    // wakes the step at once; a test clock only counts the time.
    void WaitSlice(uint32_t ms) override {
        if (InstalledClock())
            GetClock().SleepMs(ms);
        else
            WaitForSingleObject(fProcess.Get(), ms);
    }

    TWinHandle fProcess;
    DWORD fPid;
    TWinHandle fOut;
    bool fEnded = false;
    uint32_t fExitCode = 0;
};

// Only the handles a start hands to its child may be inheritable while the
// child is made, or a child started at the same moment would inherit the other
// one's pipe and keep it open: so the inheritable copies exist only inside
// this lock.
std::mutex gInheritLock;

// An inheritable copy of `h` for one start; empty when the system refuses.
TWinHandle InheritableCopy(HANDLE h) {
    HANDLE copy = nullptr;
    if (!h || h == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return TWinHandle();
    return TWinHandle(copy);
}

class WinProcessLauncher final : public ProcessLauncher {
public:
    int Launch(const TProcessLaunchRequest& request, std::unique_ptr<ChildProcess>& child) override {
        child.reset();
        for (const auto& [name, value] : request.extraEnvironment)
            if (!ValidVariable(name, value)) return ERROR_INVALID_PARAMETER;
        // The program's name in quotes, then the arguments as the C runtime
        // splits them again.
        std::wstring cmd = Quoted(Wide(request.program), true);
        for (const std::string& a : request.arguments) cmd += L" " + Quoted(Wide(a));
        std::wstring env = EnvironmentBlock(request.extraEnvironment);

        TWinHandle readEnd, writeEnd;
        if (request.captureOutput) {
            HANDLE r = nullptr, w = nullptr;
            if (!CreatePipe(&r, &w, nullptr, kPipeBytes)) return static_cast<int>(GetLastError());
            readEnd = TWinHandle(r);
            writeEnd = TWinHandle(w);
        }
        PROCESS_INFORMATION pi{};
        const int rc = Create(request, cmd, env, writeEnd.Get(), pi);
        writeEnd.Reset();  // the child holds its own copy; the end of data comes when it closes it
        if (rc != 0) return rc;
        CloseHandle(pi.hThread);
        child = std::make_unique<WinChildProcess>(TWinHandle(pi.hProcess), pi.dwProcessId, std::move(readEnd));
        return 0;
    }

    bool ProgramFileExists(const std::string& program) override {
        const DWORD a = program.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(program).c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Compares the full image names of the running processes with the full
    // form of `program` (drive, "\" delimiters), without case.
    bool IsProgramRunning(const std::string& program) override {
        if (program.empty()) return false;
        wchar_t full[MAX_PATH * 4];
        const DWORD fullLen = GetFullPathNameW(WidePath(program).c_str(), MAX_PATH * 4, full, nullptr);
        if (fullLen == 0 || fullLen >= MAX_PATH * 4) return false;
        const std::string wanted = Narrow(std::wstring_view(full, fullLen));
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
                SameText(Narrow(std::wstring_view(buf, len)), wanted))
                return true;
        }
        return false;
    }

private:
    // CreateProcessW with no console window (or a new console when asked),
    // the child in this process's current folder, its standard output and
    // error into `pipeWrite` when there is one, and no other handle of ours
    // inherited. 0 or the system's error.
    static int Create(const TProcessLaunchRequest& request, std::wstring& cmd, std::wstring& env, HANDLE pipeWrite,
                      PROCESS_INFORMATION& pi) {
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = static_cast<WORD>(request.showWindow);
        DWORD flags = CREATE_UNICODE_ENVIRONMENT | (request.newConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW);
        std::lock_guard<std::mutex> lock(gInheritLock);
        TWinHandle out, in;
        std::vector<HANDLE> inherited;
        std::vector<char> attrBuf;
        if (pipeWrite) {
            out = InheritableCopy(pipeWrite);
            if (!out.Valid()) return static_cast<int>(GetLastError());
            in = InheritableCopy(GetStdHandle(STD_INPUT_HANDLE));
            si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
            si.StartupInfo.hStdInput = in.Get();
            si.StartupInfo.hStdOutput = out.Get();
            si.StartupInfo.hStdError = out.Get();
            inherited.push_back(out.Get());
            if (in.Valid()) inherited.push_back(in.Get());
            if (HandleList(inherited, attrBuf, si.lpAttributeList)) flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
        const BOOL ok = CreateProcessW(Wide(request.program).c_str(), cmd.data(), nullptr, nullptr, pipeWrite != nullptr,
                                       flags, env.data(), nullptr, &si.StartupInfo, &pi);
        const DWORD error = ok ? 0 : GetLastError();
        if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
        return static_cast<int>(error);
    }

    // The attribute that limits inheritance to `handles`, in `buf`; false
    // when the system has none (the lock above still keeps our own starts
    // apart).
    static bool HandleList(std::vector<HANDLE>& handles, std::vector<char>& buf,
                           LPPROC_THREAD_ATTRIBUTE_LIST& list) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buf.resize(size);
        auto* l = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf.data());
        if (size == 0 || !InitializeProcThreadAttributeList(l, 1, 0, &size)) return false;
        if (!UpdateProcThreadAttribute(l, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(l);
            return false;
        }
        list = l;
        return true;
    }
};

}  // namespace

ProcessLauncher& SystemProcessLauncher() {
    static WinProcessLauncher launcher;
    return launcher;
}

}  // namespace tresorio
