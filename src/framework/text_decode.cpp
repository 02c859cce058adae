#include "framework/text_decode.h"

#include "platform/text.h"

namespace tresorio {
namespace {

// The system's ANSI code page where it has one other than UTF-8 (Windows),
// else windows-1250.
int AnsiCodePage() {
    const int system = SystemAnsiCodePage();
    return system == 65001 ? 1250 : system;
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd last byte has no partner and is ignored: five bytes give two units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 01 0D give 0x010D in big-endian order and 0x0D01 in little-endian. The
        // unsigned casts above keep bytes from 0x80 up from turning negative and spoiling the
        // upper half.
        units.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return units;
}

std::string Utf16Bytes(std::string_view utf8, bool bigEndian) {
    std::string out;
    for (char16_t u : Utf8ToUtf16(utf8)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

}  // namespace

TTextEncoding DetectTextEncoding(std::string_view bytes, size_t& preambleLen) {
    preambleLen = 0;
    // substr shortens itself to the bytes available, so inputs shorter than a mark simply compare
    // unequal.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        preambleLen = 3;
        return TTextEncoding::teUtf8;
    }
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        preambleLen = 2;
        return bytes[0] == '\xFF' ? TTextEncoding::teUtf16LE : TTextEncoding::teUtf16BE;
    }
    // Plain ASCII is valid UTF-8 too, so such a file is reported as teUtf8, not teAnsi1250.
    return IsValidUtf8(bytes) ? TTextEncoding::teUtf8 : TTextEncoding::teAnsi1250;
}

std::string DecodeText(std::string_view body, TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::teUtf16LE:
        case TTextEncoding::teUtf16BE:
            return Utf16ToUtf8(Utf16Units(body, encoding == TTextEncoding::teUtf16BE));
        case TTextEncoding::teAnsi1250:
            return AnsiToUtf8(body, AnsiCodePage());
        case TTextEncoding::teUtf8:
            return SanitizeUtf8(body);
        default:
            return std::string(body);
    }
}

std::string EncodeText(std::string_view utf8, TTextEncoding encoding, bool withPreamble) {
    switch (encoding) {
        case TTextEncoding::teUtf16LE:
            return (withPreamble ? std::string("\xFF\xFE") : std::string()) + Utf16Bytes(utf8, false);
        case TTextEncoding::teUtf16BE:
            return (withPreamble ? std::string("\xFE\xFF") : std::string()) + Utf16Bytes(utf8, true);
        case TTextEncoding::teAnsi1250:
            return Utf8ToAnsi(utf8, AnsiCodePage());
        case TTextEncoding::teUtf8:
            return (withPreamble ? std::string("\xEF\xBB\xBF") : std::string()) + std::string(utf8);
        default:
            return std::string(utf8);
    }
}

bool EncodesExactly(std::string_view utf8, TTextEncoding encoding) {
    // Encoded without a mark because DecodeText expects the body alone. A character replaced by
    // '?' decodes as '?' and makes the comparison fail.
    return DecodeText(EncodeText(utf8, encoding, false), encoding) == utf8;
}

std::string DecodeTextBytes(std::string_view bytes) {
    size_t preamble = 0;
    const TTextEncoding encoding = DetectTextEncoding(bytes, preamble);
    return DecodeText(bytes.substr(preamble), encoding);
}

}  // namespace tresorio
