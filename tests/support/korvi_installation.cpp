/*
 * Makes, starts, stops and queries a Korvi installation by running the demo's bash script in child
 * processes and reading the files in the demo folder. The constructor picks a port and creates the
 * installation; if that fails, Start and Stop only return false. Script calls go through Generate,
 * which turns a bad exit code into the text of Failure. Settings are read from disk at each
 * request, so they follow MoveDataDir's edits.
 */
#include "support/korvi_installation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tresorio::test {

// addr{} leaves the port at 0, so bind lets the kernel pick a free one and getsockname tells
// which. Closing the socket gives it up for the server to bind. Returns 0 on failure, which the
// constructor takes as not made.
int FreeLocalPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

std::string KorviInstallation::Generator() { return std::string(TRESORIO_SOURCE_DIR) + "/scripts/demo/korvi-demo.sh"; }

int KorviInstallation::Run(const std::vector<std::string>& argv, std::string* output,
                           const std::vector<std::string>& extraEnv) {
    // The entries given replace this process's entries of the same name.
    auto named = [&](const std::string& entry) {
        // The key keeps its '=', so an extra TMPDIR=/a replaces TMPDIR=/b but leaves TMPDIR_OLD=/c
        // alone.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        for (const auto& x : extraEnv)
            if (x.compare(0, key.size(), key) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!named(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These arrays point into argv and env, which must stay unchanged until execve. They are
    // filled before fork so that the child need not allocate memory between fork and execve.
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return -1;
    }
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        execve(a[0], a.data(), e.data());
        // A failed execve reaches the caller as exit code 127, while -1 stands for a failed pipe,
        // a failed fork or a child ended by a signal.
        _exit(127);
    }
    // While this process held a write end, read would never report the end of the output.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    // The output is drained before waitpid, since a child that fills the pipe would block and
    // never exit. A background process that keeps the child's output open holds up this loop too.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool KorviInstallation::Generate(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/bin/bash", Generator()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = Run(argv, &out);
    if (rc != 0) fFailure = "korvi-demo.sh " + args[0] + " (exit " + std::to_string(rc) + "): " + out;
    return rc == 0;
}

KorviInstallation::KorviInstallation(KorviInstallationOptions options) : fOptions(std::move(options)) {
    fPort = FreeLocalPort();
    std::vector<std::string> args{"create",      fTree.Path("demo"),
                                  "--version",   fOptions.version,
                                  "--clients",   fOptions.clients,
                                  "--data-form", fOptions.dataForm,
                                  "--size-mb",   std::to_string(fOptions.sizeMb),
                                  "--port",      std::to_string(fPort),
                                  "--regedit",   std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio-regedit"};
    if (!fOptions.firebird.empty()) {
        args.push_back("--firebird");
        args.push_back(fOptions.firebird);
    }
    fMade = fPort > 0 && Generate(args);
}

KorviInstallation::~KorviInstallation() {
    // This runs before the members are destroyed, so the script still finds fTree's folder.
    if (fStarted) Stop();
}

bool KorviInstallation::Start() {
    if (!fMade) return false;
    fStarted = true;  // a failed start may have started some of them
    return Generate({"start", fTree.Path("demo"), "--watch", std::to_string(getpid())});
}

bool KorviInstallation::Stop() {
    if (!fMade) return false;
    // Cleared before the script runs, so the destructor doesn't try again after a stop that
    // failed.
    fStarted = false;
    return Generate({"stop", fTree.Path("demo")});
}

std::string KorviInstallation::DataDir() const {
    std::string dir = Setting("DATA_DIR");
    return dir.empty() ? dir : dir + "/";
}

std::string KorviInstallation::Setting(const std::string& name) const {
    std::ifstream in(fTree.Path("demo/demo.conf"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "=", 0) != 0) continue;
        std::string value = line.substr(name.size() + 1);
        // The generator writes shell words; ours need no quotes but may get
        // them ('' for an empty value).
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

namespace {

// Replaces the lines of `file` that begin with `prefix` by prefix + value;
// false when there is none.
bool ReplaceLines(const std::string& file, const std::string& prefix, const std::string& value) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string out, line;
    bool found = false;
    while (std::getline(text, line)) {
        if (line.rfind(prefix, 0) == 0) {
            // getline drops only the \n, so Windows line ends survive: UserDataDirectory=a\r with
            // the value /x becomes UserDataDirectory=/x\r.
            const bool cr = !line.empty() && line.back() == '\r';
            line = prefix + value + (cr ? "\r" : "");
            found = true;
        }
        out += line + "\n";
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << out;
    return found;
}

}  // namespace

bool KorviInstallation::MoveDataDir(const std::string& dir) {
    std::string from = DataDir(), to = dir;
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    // DataDir ends in "/", and the length of from is the cut position for DB_FILE below, so the
    // slash must go. DATA_DIR must not be empty here.
    from.pop_back();
    // The move comes first, so a failed one leaves both settings files as they were. rename works
    // only within one file system.
    if (rename(from.c_str(), to.c_str()) != 0) {
        fFailure = "cannot move " + from + " to " + to + ": " + strerror(errno);
        return false;
    }
    // The database has to lie under the old folder: with from /a/data and to /b, /a/data/k.fdb
    // loses its first 7 characters and becomes /b/k.fdb.
    const std::string db = DatabaseFile();
    if (!ReplaceLines(ProgramDir() + "korvi.ini", "UserDataDirectory=", to) ||
        !ReplaceLines(fTree.Path("demo/demo.conf"), "DATA_DIR=", to) ||
        !ReplaceLines(fTree.Path("demo/demo.conf"), "DB_FILE=", to + db.substr(from.size()))) {
        fFailure = "korvi.ini or demo.conf lacks the data folder's line";
        return false;
    }
    return true;
}

int KorviInstallation::RunCli(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv{std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Run replaces only entries of the same name, so other TRESORIO_ variables of the test process
    // still reach the program, unlike in KorviCliTest::Start.
    return Run(argv, output, Environment());
}

std::vector<std::string> KorviInstallation::Environment() const {
    std::vector<std::string> env;
    std::ifstream in(fTree.Path("demo/tresorio.env"));
    std::string line;
    while (std::getline(in, line))
        if (line.find('=') != std::string::npos) env.push_back(line);
    return env;
}

}  // namespace tresorio::test
