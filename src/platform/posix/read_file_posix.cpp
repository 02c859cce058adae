#include "platform/read_file.h"

#include "platform/file_system.h"
#include "platform/posix/long_path_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace tresorio {

TReadFile::~TReadFile() { Close(); }

void TReadFile::Close() {
    if (fFd >= 0) ::close(fFd);
    // Makes a repeated Close harmless: the system may already have given the old number to another
    // file.
    fFd = -1;
}

bool TReadFile::Open(const std::string& path, int& sysError) {
    Close();
    // Opening a fifo for reading would wait for a writer: it opens at once
    // and is then told apart as no plain file.
    fFd = OpenLongPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fFd < 0) {
        sysError = errno ? errno : EIO;
        return false;
    }
    ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// May return fewer bytes than asked; 0 means end of file.
int64_t TReadFile::Read(void* buf, size_t size, int& sysError) {
    for (;;) {
        ssize_t n = ::read(fFd, buf, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        sysError = errno ? errno : EIO;
        return -1;
    }
}

int64_t TReadFile::ReadAt(void* buf, size_t size, uint64_t offset, int& sysError) {
    // A larger offset would turn negative in the cast to off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;  // beyond any file's end
    for (;;) {
        // pread leaves the file position alone, so Read continues where it was.
        ssize_t n = ::pread(fFd, buf, size, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        sysError = errno ? errno : EIO;
        return -1;
    }
}

bool TReadFile::Info(TReadInfo& info, int& sysError) const {
    struct stat st;
    if (::fstat(fFd, &st) != 0) {
        sysError = errno ? errno : EIO;
        return false;
    }
    info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    info.mtimeSec = st.st_mtim.tv_sec;
    info.mtimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    info.mode = st.st_mode & 07777;
    info.regular = S_ISREG(st.st_mode);
    // Read-only means no write bit for anyone: 0444 sets the flag, 0644 does not.
    info.attr = (st.st_mode & 0222) ? 0u : static_cast<uint32_t>(faReadOnly);
    return true;
}

std::string FsReadLink(const std::string& path) {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return "";
        // readlink cuts a long target silently, so a full buffer may be incomplete and is doubled.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string FsResolvedPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return "";
    std::string out = r;
    std::free(r);
    return out;
}

}  // namespace tresorio
