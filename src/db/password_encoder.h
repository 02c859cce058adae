// The encoder of stored database passwords (the db_pass element of the
// server's config.xml and the default passwords). It must produce what the
// point-of-sale server writes, so its key, multiplier and code page are
// settings shared with that server, section [Firebird] of the settings ini:
//   PasswordKey, PasswordMultiplier  8 hex digits (2F6B9A41, 0019660D)
//   PasswordCodePage                 Windows code page number (1250)
//
// Encoding: the password's bytes in the code page, scrambled twice by an
// XOR walk (the second time reversed and with the key's 16-bit halves
// swapped), each byte written as two letters "A"+high nibble, "A"+low nibble.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

struct TPasswordCodec {
    uint32_t Key = 0x2F6B9A41;
    uint32_t Multiplier = 0x0019660D;  // next key = key * multiplier mod 2^32
    int CodePage = 1250;
};

// The codec configured in `iniFile` ("" = the settings ini); a missing or
// malformed value keeps its default.
TPasswordCodec PasswordCodecFromSettings(const std::string& iniFile = "");

std::string EncodePassword(const std::string& password, const TPasswordCodec& codec);
// The password of an encoded text (trimmed; a last unpaired letter ignored);
// false and "" when the text is empty or holds a character outside A-P.
bool DecodePassword(const std::string& encoded, const TPasswordCodec& codec, std::string& password);
std::string DecodePassword(const std::string& encoded, const TPasswordCodec& codec);

// The two default passwords in encoded form, from the settings ini
// ([Firebird] DefaultPasswordEnc, KorviDefaultPasswordEnc): the database
// administrator's default and the point-of-sale database's password.
std::string DefaultPasswordEnc(const std::string& iniFile = "");
std::string KorviDefaultPasswordEnc(const std::string& iniFile = "");

}  // namespace tresorio
