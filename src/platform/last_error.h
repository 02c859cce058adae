// The calling thread's last system error number and its text (errno on POSIX,
// GetLastError on Windows).
#pragma once
#include <string>
#ifndef _WIN32
#include <cerrno>
#endif

namespace tresorio {

// The system's numbers for the failures the program names itself.
#ifdef _WIN32
inline constexpr int kErrNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr int kErrAccessDenied = 5;    // ERROR_ACCESS_DENIED
inline constexpr int kErrOutOfMemory = 8;     // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int kErrInvalid = 87;        // ERROR_INVALID_PARAMETER
inline constexpr int kErrIo = 1117;           // ERROR_IO_DEVICE
inline constexpr int kErrIsFolder = 336;      // ERROR_DIRECTORY_NOT_SUPPORTED
inline constexpr int kErrNotFolder = 267;     // ERROR_DIRECTORY
inline constexpr int kErrLinkRefused = 1921;  // ERROR_CANT_RESOLVE_FILENAME
inline constexpr int kErrInUse = 32;          // ERROR_SHARING_VIOLATION
inline constexpr int kErrLocked = 33;         // ERROR_LOCK_VIOLATION
inline constexpr int kErrPathNotFound = 3;    // ERROR_PATH_NOT_FOUND
inline constexpr int kErrDirNotEmpty = 145;   // ERROR_DIR_NOT_EMPTY
#else
inline constexpr int kErrNotFound = ENOENT;
inline constexpr int kErrAccessDenied = EACCES;
inline constexpr int kErrOutOfMemory = ENOMEM;
inline constexpr int kErrInvalid = EINVAL;
inline constexpr int kErrIo = EIO;
inline constexpr int kErrIsFolder = EISDIR;
inline constexpr int kErrNotFolder = ENOTDIR;
inline constexpr int kErrLinkRefused = ELOOP;
inline constexpr int kErrInUse = ETXTBSY;
inline constexpr int kErrLocked = EBUSY;
inline constexpr int kErrPathNotFound = ENOENT;
inline constexpr int kErrDirNotEmpty = ENOTEMPTY;
#endif
// A missing file or a missing folder on the way to it.
bool IsNotFoundError(int n);

int GetLastErrorQV();
void SetLastErrorQV(int n);
// The system's own message for error number n, or "" when it has none. The
// service manager answers with Windows error numbers; those of 1000 and above
// have no POSIX twin and get the Windows texts.
std::string SystemErrorMessage(int n);
// Whether error number n says that another program holds the file: a
// sharing or lock violation on Windows, ETXTBSY or EBUSY on POSIX
// (kErrInUse, kErrLocked).
bool IsFileInUseError(int n);

// Whether error number n says that the disk (or the user's quota) is full.
bool IsNoRoomError(int n);

}  // namespace tresorio
