// Windows code pages through the system's own converters.
#include <string>

#include "platform/text.h"
#include "platform/win32/wide.h"

namespace tresorio {

std::string AnsiToUtf8(std::string_view bytes, int codePage) {
    if (codePage == CP_UTF8) return SanitizeUtf8(bytes);
    // The converter treats a length of 0 as an error, so empty text is answered here.
    if (bytes.empty()) return {};
    // Called without a buffer, the converter returns the number of UTF-16 units needed, and the
    // second call fills exactly that many. If the code page is refused, the bytes come back
    // unchanged.
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return std::string(bytes);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return Narrow(w);
}

bool PlainTextFilesAreAnsi() { return true; }
const char* PlainTextLineEnd() { return "\r\n"; }
int SystemAnsiCodePage() { return static_cast<int>(GetACP()); }

std::string Utf8ToAnsi(std::string_view s, int codePage) {
    // UTF-8 must not reach the call below, which rejects a replacement character for that code
    // page.
    if (codePage == CP_UTF8) return std::string(s);
    const std::wstring w = Wide(s);
    if (w.empty()) return {};
    // What the code page cannot hold becomes "?".
    const int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, "?", nullptr);
    if (n <= 0) return std::string(s);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), out.data(), n, "?", nullptr);
    return out;
}

}  // namespace tresorio
