// The names of the entries in an archive, sorted, read with libarchive (the
// reader beside our own), so a test checks what a backup holds.
#pragma once
#include <archive.h>
#include <archive_entry.h>
// libarchive brings <windows.h> on Windows, whose root-key macros would hide
// the registry's own names (TRegRoot::HKEY_LOCAL_MACHINE) in the tests.
#ifdef _WIN32
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef HKEY_USERS
#undef HKEY_PERFORMANCE_DATA
#undef HKEY_CURRENT_CONFIG
#undef HKEY_DYN_DATA
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tresorio::test {

inline std::vector<std::string> ArchiveNames(const std::string& file) {
    std::vector<std::string> names;
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_all(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_filename(a.get(), file.c_str(), 65536) != ARCHIVE_OK) return names;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) names.push_back(archive_entry_pathname(entry));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tresorio::test
