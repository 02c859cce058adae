// Makes the calling thread convert characters as UTF-8 for the lifetime of the
// object, whatever the process locale is. Libraries that convert names through
// the C library's locale (libarchive's archive item names) then hand out UTF-8.
// On Windows, whose C library has one locale for the whole process, the open
// scopes of all threads share one change to the ANSI code page instead.
#pragma once

namespace tresorio {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    void* fOld = nullptr;
    void* fNew = nullptr;
};

}  // namespace tresorio
