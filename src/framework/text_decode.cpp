#include "framework/text_decode.h"

#include "platform/text.h"

namespace tresorio {
namespace {

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return units;
}

}  // namespace

std::string DecodeTextBytes(std::string_view bytes, int fallbackCodePage) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return SanitizeUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(Utf16Units(bytes.substr(2), false));
    if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(Utf16Units(bytes.substr(2), true));
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return AnsiToUtf8(bytes, fallbackCodePage);
}

}  // namespace tresorio
