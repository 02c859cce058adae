// A child program for the process runner's tests. It carries out its
// arguments as a list of actions, in order:
//   out TEXT     write TEXT to standard output (escapes \r \n \t \\ \xHH)
//   err TEXT     the same to standard error
//   echoargs     write every remaining argument as one line ending in CR LF, then exit 0
//   argv0        write its own argv[0] and CR LF
//   env NAME     write the variable's value (or "<unset>") and CR LF
//   fds          write the open descriptor numbers above 2, blank-separated, and CR LF
//   spam BYTES   write BYTES times "x" without any line break
//   closeout     close standard output and standard error
//   sleep MS     sleep
//   touch FILE   create FILE
//   signal N     send itself signal N
//   exit N       exit with code N
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void WriteAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::write(fd, s.data() + off, s.size() - off);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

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
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return list;
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own) list += (list.empty() ? "" : " ") + std::to_string(fd);
    }
    ::closedir(d);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "out") {
            WriteAll(1, Unescape(next));
            ++i;
        } else if (a == "err") {
            WriteAll(2, Unescape(next));
            ++i;
        } else if (a == "echoargs") {
            for (int j = i + 1; j < argc; ++j) WriteAll(1, std::string(argv[j]) + "\r\n");
            return 0;
        } else if (a == "argv0") {
            WriteAll(1, std::string(argv[0]) + "\r\n");
        } else if (a == "env") {
            const char* v = std::getenv(next);
            WriteAll(1, std::string(v ? v : "<unset>") + "\r\n");
            ++i;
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
            ::close(1);
            ::close(2);
        } else if (a == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(next)));
            ++i;
        } else if (a == "touch") {
            int fd = ::open(next, O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) ::close(fd);
            ++i;
        } else if (a == "signal") {
            ::kill(::getpid(), std::atoi(next));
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
