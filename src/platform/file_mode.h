// POSIX file modes as numbers: what a file's mode says and the modes an
// archive stores (the 7z format keeps the POSIX mode of an item, type bits
// included, whatever system reads it). The only place outside the POSIX
// implementation that knows their bit values.
#pragma once
#include <cstdint>

namespace tresorio {

// Whether the system's files carry POSIX modes (Windows files carry
// attributes instead).
#ifdef _WIN32
inline constexpr bool kFilesHavePosixModes = false;
#else
inline constexpr bool kFilesHavePosixModes = true;
#endif

// The permission bits with set-user-id, set-group-id and sticky.
constexpr uint32_t kModePermissionBits = 07777;
// Read, write and execute for owner, group and others (no set-id bits).
constexpr uint32_t kModeAccessBits = 0777;

// Read and write for the owner alone: files that hold the shop's data.
constexpr uint32_t kModeOwnerOnly = 0600;
// Read and write for the owner, read for the owner's group: the log.
constexpr uint32_t kModeOwnerGroupRead = 0640;

// The mode of a plain file with the permissions of `mode`.
constexpr uint32_t RegularFileMode(uint32_t mode) { return 0100000 | (mode & kModePermissionBits); }
// The mode of a symbolic link (every access bit set, as links carry).
constexpr uint32_t SymLinkMode() { return 0120777; }
// Whether the owner may write a file of this mode.
constexpr bool OwnerCanWrite(uint32_t mode) { return (mode & 0200) != 0; }

}  // namespace tresorio
