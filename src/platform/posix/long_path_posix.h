// Names longer than the system takes in one call (PATH_MAX): the folder
// above such a name is opened piece by piece, each piece relative to the
// folder opened before it, and the last part of the name is then used
// relative to that open folder (openat, fstatat, fdopendir). A file deep in
// an installation is read, listed and examined like any other, never taken
// for missing because its full name is too long for one call.
#pragma once
#include <string>

#include "platform/posix/unique_fd.h"

namespace tresorio {

// Where a *at call finds `path`: `dirFd` and `name` to hand it. A name that
// fits one call is used as it is (AT_FDCWD); a longer one gets the open
// folder above it in `holder` and its last part in `name`. False (errno set)
// when a folder on the way cannot be opened.
struct TPathAt {
    int dirFd = -1;
    std::string name;
    UniqueFd holder;
};
bool ResolvePathAt(const std::string& path, TPathAt& at);

// `path` opened with `flags` (and `mode` when it creates), through the
// pieces when it is long; -1 with errno on failure.
int OpenLongPath(const std::string& path, int flags, unsigned mode = 0);

}  // namespace tresorio
