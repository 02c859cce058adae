// Windows code pages through iconv.
#include "platform/text.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <string>

namespace tresorio {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Other numbers get the "CP" prefix: 1252 becomes "CP1252".
std::string CodePageName(int codePage) {
    if (codePage == 65001) return "UTF-8";
    if (codePage == 28591) return "ISO-8859-1";
    if (codePage == 28592) return "ISO-8859-2";
    return "CP" + std::to_string(codePage);
}

// Converts, replacing what the target cannot hold (or the source does not
// decode) by '?'.
std::string Convert(std::string_view in, const std::string& from, const std::string& to) {
    iconv_t raw = iconv_open(to.c_str(), from.c_str());
    // If iconv does not know one of the encodings, the text comes back unconverted instead of as
    // an error.
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    IconvHandle cd(raw);
    std::string out;
    // Room for four bytes per input byte plus 16, so 10 bytes get 56. The loop doubles it if that
    // is too little.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        size_t r = iconv(raw, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // resize may move the text, so the write position is kept as an offset and turned into
            // a pointer again.
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // Invalid or incomplete input: write a '?' and skip one byte.
        if (dstLeft == 0) {
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
        // Skipping a byte guarantees progress. A lone 0xC3 ending UTF-8 input is incomplete, gives
        // one '?' and ends the loop.
        ++src;
        --srcLeft;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes, int codePage) {
    // No conversion is needed here, but the bytes may not be valid UTF-8, so they are sanitized.
    if (codePage == 65001) return SanitizeUtf8(bytes);
    return Convert(bytes, CodePageName(codePage), "UTF-8");
}

bool PlainTextFilesAreAnsi() { return false; }
const char* PlainTextLineEnd() { return "\n"; }
// Makes UTF-8 the system's code page, so AnsiToUtf8 and Utf8ToAnsi skip iconv when given this
// value.
int SystemAnsiCodePage() { return 65001; }

std::string Utf8ToAnsi(std::string_view s, int codePage) {
    if (codePage == 65001) return std::string(s);
    return Convert(s, "UTF-8", CodePageName(codePage));
}

}  // namespace tresorio
