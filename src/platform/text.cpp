#include "platform/text.h"

#include <vector>

namespace tresorio {
namespace {

// Decodes one code point at s[i], advancing i; invalid input yields U+FFFD
// and advances by one byte.
char32_t Decode(std::string_view s, size_t& i) {
    // The caller must make sure that i is below s.size(), as this byte is read unchecked.
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else { ++i; return 0xFFFD; }
    // A sequence cut off by the end of the text gives up one byte at a time: the bytes E2 82 alone
    // decode as two U+FFFD.
    if (i + len > s.size()) { ++i; return 0xFFFD; }
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by len. It rejects overlong forms:
    // C0 80 decodes to 0, which is below 0x80. Surrogates and values above U+10FFFF are refused as
    // well.
    static const char32_t minFor[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

char32_t UpperOf(char32_t c);

template <class F>
std::string MapText(std::string_view s, F f) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // Both mappings keep ASCII within ASCII, so one byte in gives one byte out and the decoder
        // can be skipped.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out += static_cast<char>(f(static_cast<unsigned char>(s[i])));
            ++i;
            continue;
        }
        AppendUtf8(out, f(Decode(s, i)));
    }
    return out;
}

char32_t UpperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    // The capital of U+00FF lies outside the Latin-1 block, so no fixed distance fits it.
    if (c == 0xFF) return 0x178;
    // Capitals are even here and their small letters are the next odd number, so clearing the
    // lowest bit turns U+010D into U+010C. The dotless i, U+0131, breaks the pairing and stays as
    // it is.
    if (c >= 0x100 && c <= 0x137 && c != 0x131) return c & ~1u;
    // In this range the capitals are the odd numbers, so U+013A goes down to U+0139.
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x14A && c <= 0x177) return c & ~1u;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    // The final sigma U+03C2 is left alone, because U+03A2, 0x20 below it, is not a letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace

// Mirrors the ranges of UpperOf in the other direction, so a change to one table usually needs its
// counterpart in the other.
char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137 && c != 0x130) return c | 1u;
    if (c == 0x130) return 'i';
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1u;
    if (c == 0x179 || c == 0x17B || c == 0x17D) return c + 1;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

std::string Utf8Lower(std::string_view s) { return MapText(s, FoldCase); }
std::string Utf8Upper(std::string_view s) { return MapText(s, UpperOf); }

// Orders by folded code point, not by any language's alphabet: "č" (U+010D) sorts after "z"
// (U+007A). When one text is the beginning of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = FoldCase(Decode(a, i));
        char32_t cb = FoldCase(Decode(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    std::string p = Utf8Lower(prefix), t = Utf8Lower(s);
    return t.compare(0, p.size(), p) == 0;
}

bool EndsText(std::string_view suffix, std::string_view s) {
    std::string p = Utf8Lower(suffix), t = Utf8Lower(s);
    // The size check must come first, since the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
}

size_t FindText(std::string_view s, std::string_view what) {
    if (what.empty()) return 0;
    // Texts searched here are short (names, messages): a plain scan of folded
    // code points from every starting position is enough.
    for (size_t start = 0; start < s.size(); Decode(s, start)) {
        size_t i = start, j = 0;
        bool match = true;
        while (j < what.size()) {
            if (i >= s.size() || FoldCase(Decode(s, i)) != FoldCase(Decode(what, j))) {
                match = false;
                break;
            }
        }
        if (match) return start;
    }
    return std::string_view::npos;
}

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed, and trimming would
// eat the ends of accented letters.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        char32_t c = Decode(s, i);
        // A text may really contain U+FFFD, written as three bytes. Decode's error result consumes
        // one byte, which tells the two apart.
        if (c == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view s) {
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) AppendUtf8(out, Decode(s, i));
    return out;
}

// Writes one to four bytes by the size of c, for example U+010D as C4 8D. The value is not
// checked, so callers must pass a code point up to U+10FFFF that is no surrogate.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = Decode(s, i);
        if (c >= 0x10000) {
            // Splits the 20 bits left into a surrogate pair: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate counts only with a low one right after it, and both are then consumed.
        // A surrogate left alone becomes U+FFFD, which keeps the output valid UTF-8.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string SystemAnsiFromUtf8(std::string_view utf8) { return Utf8ToAnsi(utf8, SystemAnsiCodePage()); }

std::string Utf8FromSystemAnsi(std::string_view bytes) { return AnsiToUtf8(bytes, SystemAnsiCodePage()); }

}  // namespace tresorio
