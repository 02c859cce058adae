// A child program for the process runner's tests. It carries out its
// arguments as a list of actions, in order:
//   out TEXT     write TEXT to standard output (escapes \r \n \t \\ \xHH)
//   err TEXT     the same to standard error
//   echoargs     write every remaining argument as one line ending in CR LF, then exit 0
//   argv0        write its own argv[0] and CR LF
//   env NAME     write the variable's value (or "<unset>") and CR LF
//   fds          write the open descriptor numbers above 2, blank-separated, and CR LF
//                (POSIX only)
//   cwd          write its current folder and CR LF
//   spam BYTES   write BYTES times "x" without any line break
//   closeout     close standard output and standard error
//   sleep MS     sleep
//   touch FILE   create FILE
//   signal N     send itself signal N (POSIX only)
//   exit N       exit with code N
// Built for both systems: the Windows tests run the same actions, with the
// arguments as the C runtime splits the command line.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string Utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Utf16(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
    return out;
}

// The arguments in UTF-8, split from the wide command line by the system.
std::vector<std::string> Arguments(int, char**) {
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(Utf8(w[i]));
    LocalFree(w);
    return args;
}

// The variable's value in UTF-8 from the wide environment block.
const char* Variable(const std::string& name) {
    static std::string value;
    wchar_t buf[32768];
    const DWORD n = GetEnvironmentVariableW(Utf16(name).c_str(), buf, 32768);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
    value = Utf8(std::wstring(buf, n).c_str());
    return value.c_str();
}

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(Utf16(utf8)); }
std::string CurrentFolder() { return Utf8(std::filesystem::current_path().wstring().c_str()); }

// Writes to the standard handle 1 (output) or 2 (error). A refused write ends
// the program with 141, as a broken pipe ends its POSIX twin.
void WriteAll(int fd, const std::string& s) {
    HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    size_t off = 0;
    while (off < s.size()) {
        DWORD n = 0;
        if (!WriteFile(h, s.data() + off, static_cast<DWORD>(s.size() - off), &n, nullptr) || n == 0)
            ExitProcess(141);
        off += n;
    }
}
#else
std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

const char* Variable(const std::string& name) { return std::getenv(name.c_str()); }

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string CurrentFolder() { return std::filesystem::current_path().string(); }

void WriteAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::write(fd, s.data() + off, s.size() - off);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}
#endif

std::string Unescape(const char* in) {
    std::string out;
    for (const char* p = in; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x':
                if (p[1] && p[2]) {
                    char hex[3] = {p[1], p[2], 0};
                    out += static_cast<char>(std::strtol(hex, nullptr, 16));
                    p += 2;
                }
                break;
            default: out += *p; break;
        }
    }
    return out;
}

std::string OpenFds() {
    std::string list;
#ifndef _WIN32
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return list;
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own) list += (list.empty() ? "" : " ") + std::to_string(fd);
    }
    ::closedir(d);
#endif
    return list;
}

void CloseOutput() {
#ifdef _WIN32
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
#else
    ::close(1);
    ::close(2);
#endif
}

}  // namespace

int main(int argc0, char** argv0) {
    const std::vector<std::string> args = Arguments(argc0, argv0);
    const int argc = static_cast<int>(args.size());
    for (int i = 1; i < argc; ++i) {
        const std::string a = args[i];
        const char* next = i + 1 < argc ? args[i + 1].c_str() : "";
        if (a == "out") {
            WriteAll(1, Unescape(next));
            ++i;
        } else if (a == "err") {
            WriteAll(2, Unescape(next));
            ++i;
        } else if (a == "echoargs") {
            for (int j = i + 1; j < argc; ++j) WriteAll(1, args[j] + "\r\n");
            return 0;
        } else if (a == "argv0") {
            WriteAll(1, args[0] + "\r\n");
        } else if (a == "env") {
            const char* v = Variable(next);
            WriteAll(1, std::string(v ? v : "<unset>") + "\r\n");
            ++i;
        } else if (a == "cwd") {
            WriteAll(1, CurrentFolder() + "\r\n");
        } else if (a == "fds") {
            WriteAll(1, OpenFds() + "\r\n");
        } else if (a == "spam") {
            size_t left = std::strtoull(next, nullptr, 10);
            const std::string chunk(64 * 1024, 'x');
            while (left > 0) {
                size_t n = left < chunk.size() ? left : chunk.size();
                WriteAll(1, chunk.substr(0, n));
                left -= n;
            }
            ++i;
        } else if (a == "closeout") {
            CloseOutput();
        } else if (a == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(next)));
            ++i;
        } else if (a == "touch") {
            std::ofstream(NativePath(next), std::ios::binary | std::ios::trunc);
            ++i;
        } else if (a == "signal") {
#ifndef _WIN32
            ::kill(::getpid(), std::atoi(next));
#endif
            ++i;
        } else if (a == "exit") {
            return std::atoi(next);
        } else {
            WriteAll(2, "proc_child: unknown action " + a + "\n");
            return 99;
        }
    }
    return 0;
}
