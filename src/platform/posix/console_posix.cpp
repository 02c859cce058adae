#include "platform/console.h"

#include <cstdio>

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace tresorio {
namespace {
std::atomic<InterruptHandler> gHandler{nullptr};

void OnSignal(int) {
    if (auto h = gHandler.load()) h();
}
}  // namespace

void WriteStdText(TStdStream stream, std::string_view text) {
    std::FILE* f = stream == TStdStream::ssOut ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

bool StdErrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void InstallInterruptHandler(InterruptHandler onInterrupt) {
    gHandler.store(onInterrupt);
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt ? OnSignal : SIG_DFL;
    // A second Ctrl+C ends the process the usual way, should the work not stop.
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace tresorio
