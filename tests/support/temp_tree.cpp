/*
 * Picks Windows attributes or POSIX rules at compile time for the tree's two platform-dependent
 * helpers.
 */
#include "support/temp_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tresorio::test {

void MarkHidden(const std::string& path) {
#ifdef _WIN32
    const std::filesystem::path p = Utf8Path(path);
    const DWORD attributes = GetFileAttributesW(p.c_str());
    // The OR keeps the attributes already set; when the query fails, nothing is changed or
    // reported.
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(p.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
#else
    (void)path;  // the leading "." of the name hides it
#endif
}

bool ReadOnlyBindsThisUser() {
#ifdef _WIN32
    return true;
#else
    // The effective user decides: id 0 writes despite the mode bits.
    return ::geteuid() != 0;
#endif
}

}  // namespace tresorio::test
