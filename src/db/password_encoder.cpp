#include "db/password_encoder.h"

#include <algorithm>
#include <charconv>

#include "framework/settings.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr const char* kSection = "Firebird";
// The built-in defaults of the database administrator's password and of the
// product's database password, as the default codec encodes them; the
// program holds them in this form only, and the settings ini ([Firebird]
// "DefaultPasswordEnc", "KorviDefaultPasswordEnc") replaces them.
constexpr const char* kDefaultPasswordEnc = "NLKHAAOPECCOKDGIIL";
constexpr const char* kKorviDefaultPasswordEnc = "JNKJPMLKLAIPEMPM";

uint32_t ReadHex32(const std::string& iniFile, const char* key, uint32_t def) {
    const std::string text = Trim(ReadIniString(kSection, key, "", iniFile));
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    return text.size() == 8 && ec == std::errc() && ptr == end ? value : def;
}

uint32_t SwapHalves(uint32_t key) { return (key << 16) | (key >> 16); }

// XORs the key (little-endian) into the four bytes at each position of the
// original bytes, advancing the key after each; the four bytes beyond the end
// are blanks that are cut off again.
void Walk(std::string& bytes, uint32_t key, uint32_t multiplier) {
    const size_t length = bytes.size();
    bytes.append(4, ' ');
    for (size_t i = 0; i < length; ++i) {
        for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<char>(bytes[i + j] ^ ((key >> (8 * j)) & 0xFF));
        key *= multiplier;
    }
    bytes.resize(length);
}

void Scramble(std::string& bytes, uint32_t firstKey, uint32_t secondKey, uint32_t multiplier) {
    Walk(bytes, firstKey, multiplier);
    std::reverse(bytes.begin(), bytes.end());
    Walk(bytes, secondKey, multiplier);
}

}  // namespace

TPasswordCodec PasswordCodecFromSettings(const std::string& iniFile) {
    TPasswordCodec codec;
    codec.Key = ReadHex32(iniFile, "PasswordKey", codec.Key);
    codec.Multiplier = ReadHex32(iniFile, "PasswordMultiplier", codec.Multiplier);
    codec.CodePage = ReadIniInteger(kSection, "PasswordCodePage", codec.CodePage, iniFile);
    return codec;
}

std::string EncodePassword(const std::string& password, const TPasswordCodec& codec) {
    std::string bytes = Utf8ToAnsi(password, codec.CodePage);
    Scramble(bytes, codec.Key, SwapHalves(codec.Key), codec.Multiplier);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += static_cast<char>('A' + (byte >> 4));
        text += static_cast<char>('A' + (byte & 0x0F));
    }
    return text;
}

bool DecodePassword(const std::string& encoded, const TPasswordCodec& codec, std::string& password) {
    password.clear();
    const std::string text = Trim(encoded);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'P'; }))
        return false;
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(((text[i] - 'A') << 4) | (text[i + 1] - 'A'));
    Scramble(bytes, SwapHalves(codec.Key), codec.Key, codec.Multiplier);
    password = AnsiToUtf8(bytes, codec.CodePage);
    return true;
}

std::string DecodePassword(const std::string& encoded, const TPasswordCodec& codec) {
    std::string password;
    DecodePassword(encoded, codec, password);
    return password;
}

std::string DefaultPasswordEnc(const std::string& iniFile) {
    return ReadIniString(kSection, "DefaultPasswordEnc", kDefaultPasswordEnc, iniFile);
}

std::string KorviDefaultPasswordEnc(const std::string& iniFile) {
    return ReadIniString(kSection, "KorviDefaultPasswordEnc", kKorviDefaultPasswordEnc, iniFile);
}

}  // namespace tresorio
