// The boundary between the program's UTF-8 texts and the UTF-16 texts of the
// Windows API, and the long-path form of file names.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace tresorio {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A file name for the ...W file calls: "/" made "\", and an absolute name
// longer than the classic limit of 260 characters given the "\\?\" form
// ("\\?\UNC\server\share\..." for a share), which lifts the limit.
std::wstring WidePath(std::string_view utf8);

// The system's text for a GetLastError number ("" when it has none).
std::string WindowsErrorText(DWORD code);

// Writes all of `data` to `h`; false (GetLastError set) when the system refuses.
bool WriteAllToHandle(HANDLE h, const char* data, size_t size);

// Seconds and 100-ns units since 1970 <-> FILETIME.
FILETIME FileTimeFromUnix(int64_t sec, uint32_t nsec);
void UnixFromFileTime(const FILETIME& ft, int64_t& sec, uint32_t& nsec);

// An owned kernel handle, closed once.
class TWinHandle {
public:
    TWinHandle() = default;
    explicit TWinHandle(HANDLE h) : fH(h) {}
    ~TWinHandle() { Reset(); }
    TWinHandle(TWinHandle&& o) noexcept : fH(o.fH) { o.fH = nullptr; }
    TWinHandle& operator=(TWinHandle&& o) noexcept {
        if (this != &o) {
            Reset();
            fH = o.fH;
            o.fH = nullptr;
        }
        return *this;
    }
    TWinHandle(const TWinHandle&) = delete;
    TWinHandle& operator=(const TWinHandle&) = delete;
    bool Valid() const { return fH && fH != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return fH; }
    HANDLE Release() {
        HANDLE h = fH;
        fH = nullptr;
        return h;
    }
    void Reset() {
        if (Valid()) CloseHandle(fH);
        fH = nullptr;
    }

private:
    HANDLE fH = nullptr;
};

}  // namespace tresorio
