// Transfers without waiting: poll with a zero time limit tells whether a read
// or write can go ahead, so neither ever blocks the caller.
#include "platform/process_launcher_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tresorio {
namespace {

// 1 ready, 0 not ready, -1 failed (errno set).
int PollNow(int fd, short events, short& revents) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    revents = p.revents;
    if (r > 0 && (p.revents & POLLNVAL)) {
        errno = EBADF;
        return -1;
    }
    return r;
}

// What a read and a write both check first: a bad handle fails, an empty
// transfer is done at once, a handle not ready for `events` now would block.
// True when the transfer may go ahead; otherwise `result` holds the answer.
bool ReadyNow(NativeHandle handle, size_t count, short events, THandleIo& result, int& sysError) {
    if (handle < 0) {
        sysError = EBADF;
        result = THandleIo::hioFailed;
        return false;
    }
    if (count == 0) {
        result = THandleIo::hioDone;
        return false;
    }
    short revents = 0;
    int ready = PollNow(static_cast<int>(handle), events, revents);
    if (ready < 0) {
        sysError = errno;
        result = THandleIo::hioFailed;
        return false;
    }
    if (ready == 0) {
        result = THandleIo::hioWouldBlock;
        return false;
    }
    return true;
}

// Writing into a pipe whose reader is gone raises SIGPIPE, which would end
// this whole program; block it for this thread during the write and swallow
// the one it caused.
class ScopedNoSigPipe {
public:
    ScopedNoSigPipe() {
        sigemptyset(&fSet);
        sigaddset(&fSet, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        fWasPending = sigismember(&pending, SIGPIPE) == 1;
        fBlocked = pthread_sigmask(SIG_BLOCK, &fSet, &fOld) == 0;
    }
    ~ScopedNoSigPipe() {
        if (!fBlocked) return;
        if (fBroken && !fWasPending) {
            timespec zero{0, 0};
            int saved = errno;
            while (sigtimedwait(&fSet, nullptr, &zero) < 0 && errno == EINTR) {
            }
            errno = saved;
        }
        pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
    }
    ScopedNoSigPipe(const ScopedNoSigPipe&) = delete;
    ScopedNoSigPipe& operator=(const ScopedNoSigPipe&) = delete;
    void SetBroken() { fBroken = true; }

private:
    sigset_t fSet{}, fOld{};
    bool fWasPending = false, fBlocked = false, fBroken = false;
};

}  // namespace

THandleIo ReadHandleNoWait(NativeHandle handle, void* buffer, size_t count, size_t& transferred,
                           int& sysError) {
    transferred = 0;
    sysError = 0;
    THandleIo early;
    if (!ReadyNow(handle, count, POLLIN, early, sysError)) return early;
    const int fd = static_cast<int>(handle);
    ssize_t n;
    do {
        n = ::read(fd, buffer, std::min<size_t>(count, SSIZE_MAX));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        transferred = static_cast<size_t>(n);
        return THandleIo::hioDone;
    }
    if (n == 0) return THandleIo::hioEndOfData;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return THandleIo::hioWouldBlock;
    sysError = errno;
    return THandleIo::hioFailed;
}

THandleIo WriteHandleNoWait(NativeHandle handle, const void* buffer, size_t count, size_t& transferred,
                            int& sysError) {
    transferred = 0;
    sysError = 0;
    THandleIo early;
    if (!ReadyNow(handle, count, POLLOUT, early, sysError)) return early;
    const int fd = static_cast<int>(handle);
    // A writable pipe takes at least one atomic piece without blocking.
    ScopedNoSigPipe guard;
    ssize_t n;
    do {
        n = ::write(fd, buffer, std::min<size_t>(count, PIPE_BUF));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        transferred = static_cast<size_t>(n);
        return THandleIo::hioDone;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return THandleIo::hioWouldBlock;
    sysError = n < 0 ? errno : EIO;
    if (sysError == EPIPE) guard.SetBroken();
    return THandleIo::hioFailed;
}

}  // namespace tresorio
