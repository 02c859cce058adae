#include "files/file_utils_stream.h"

#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace tresorio {
namespace {

std::string ToUtf8(const std::string& bytes, TTextEncoding enc, size_t preamble) {
    std::string_view body = std::string_view(bytes).substr(preamble);
    switch (enc) {
        case TTextEncoding::teUtf16LE:
        case TTextEncoding::teUtf16BE: {
            std::u16string units;
            units.reserve(body.size() / 2);
            bool be = enc == TTextEncoding::teUtf16BE;
            for (size_t i = 0; i + 1 < body.size(); i += 2) {
                auto b0 = static_cast<unsigned char>(body[i]);
                auto b1 = static_cast<unsigned char>(body[i + 1]);
                units.push_back(static_cast<char16_t>(be ? (b0 << 8) | b1 : (b1 << 8) | b0));
            }
            return Utf16ToUtf8(units);
        }
        case TTextEncoding::teAnsi1250:
            return AnsiToUtf8(body, 1250);
        default:
            return std::string(body);
    }
}

}  // namespace

TTextEncoding TBytesStreamFile::DetectEncoding(const std::string& bytes, size_t& preambleLen) {
    preambleLen = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        preambleLen = 3;
        return TTextEncoding::teUtf8;
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        preambleLen = 2;
        return TTextEncoding::teUtf16LE;
    }
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        preambleLen = 2;
        return TTextEncoding::teUtf16BE;
    }
    return IsValidUtf8(bytes) ? TTextEncoding::teUtf8 : TTextEncoding::teAnsi1250;
}

std::string TBytesStreamFile::Encode(const std::string& utf8, TTextEncoding encoding, bool withPreamble) {
    switch (encoding) {
        case TTextEncoding::teUtf16LE:
        case TTextEncoding::teUtf16BE: {
            bool be = encoding == TTextEncoding::teUtf16BE;
            std::string out = withPreamble ? (be ? "\xFE\xFF" : "\xFF\xFE") : "";
            for (char16_t u : Utf8ToUtf16(utf8)) {
                char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
                out += be ? hi : lo;
                out += be ? lo : hi;
            }
            return out;
        }
        case TTextEncoding::teAnsi1250:
            return Utf8ToAnsi(utf8, 1250);
        case TTextEncoding::teUtf8:
            return (withPreamble ? std::string("\xEF\xBB\xBF") : std::string()) + utf8;
        default:
            return utf8;
    }
}

TBytesStreamFile::TBytesStreamFile(const std::string& fileName, TTextEncoding destEncoding,
                                   bool cutOffPreamble) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;
    fLoaded = true;
    size_t preamble = 0;
    fSourceEncoding = DetectEncoding(raw, preamble);
    if (destEncoding == TTextEncoding::teNone) {
        fBufferEncoding = fSourceEncoding;
        fBytes = std::move(raw);
        return;
    }
    fBufferEncoding = destEncoding;
    fBytes = Encode(ToUtf8(raw, fSourceEncoding, preamble), destEncoding, !cutOffPreamble);
}

}  // namespace tresorio
