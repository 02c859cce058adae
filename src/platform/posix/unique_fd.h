// Owns one file descriptor: closes it when the owner goes away (dropping any
// flock held through it), keeping the caller's errno.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tresorio {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fFd(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& o) noexcept : fFd(o.Release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fFd; }
    bool Valid() const { return fFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fFd, -1); }
    // Closes the descriptor held and takes `fd` instead.
    void Reset(int fd = -1) {
        Close();
        fFd = fd;
    }
    void Close() {
        if (fFd >= 0) {
            int saved = errno;
            ::close(fFd);
            errno = saved;
        }
        fFd = -1;
    }

private:
    int fFd;
};

}  // namespace tresorio
