// The encoder of stored database passwords.
#include "db/password_encoder.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Expected encodings worked out by hand with the default key 2F6B9A41 and
// multiplier 0019660D (key1 = 5845BB4D; swapped key 9A412F6B):
//  "a" (61): pass 1 XORs 41 -> 20; reversed; pass 2 XORs 6B -> 4B = "EL".
//  "ř" (F8 in windows-1250): F8 ^ 41 ^ 6B = D2 = "NC".
//  "ab" (61 62): pass 1 at 0 XORs 41 9A -> 20 F8, at 1 XORs 4D -> 20 B5;
//  reversed B5 20; pass 2 at 0 XORs 6B 2F -> DE 0F, the next key's low byte
//  (6B * 0D = 56F) 6F at 1 -> DE 60 = "NOGA".
TEST(PasswordEncoderTest, KnownPairs) {
    const TPasswordCodec codec;
    const std::pair<const char*, const char*> pairs[] = {{"a", "EL"}, {"ř", "NC"}, {"ab", "NOGA"}};
    for (const auto& [plain, encoded] : pairs) {
        EXPECT_EQ(EncodePassword(plain, codec), encoded) << plain;
        EXPECT_EQ(DecodePassword(encoded, codec), plain) << encoded;
    }
    EXPECT_EQ(EncodePassword("", codec), "");
}

TEST(PasswordEncoderTest, CzechPasswordsRoundTrip) {
    const TPasswordCodec defaults;
    TPasswordCodec other;
    other.Key = 0x12345678;
    other.Multiplier = 0x00010DCD;
    const std::string passwords[] = {"pinecrest", "Žluťoučký kůň", "ěščřžýáíé ĚŠČŘŽÝÁÍÉ ůú", "p@ss w0rd;\"'",
                                     std::string(300, 'x') + "č"};
    for (const std::string& password : passwords) {
        for (const TPasswordCodec& codec : {defaults, other}) {
            const std::string encoded = EncodePassword(password, codec);
            EXPECT_EQ(encoded.size(), 2 * Utf8ToAnsi(password).size()) << password;
            EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos) << encoded;
            std::string decoded;
            EXPECT_TRUE(DecodePassword(encoded, codec, decoded));
            EXPECT_EQ(decoded, password);
        }
        EXPECT_NE(EncodePassword(password, defaults), EncodePassword(password, other)) << password;
    }
}

TEST(PasswordEncoderTest, DecodingTrimsIgnoresALastLetterAndRefusesTheRest) {
    const TPasswordCodec codec;
    const struct {
        const char* text;
        bool ok;
        const char* password;
    } cases[] = {
        {"  EL\r\n", true, "a"}, {"ELA", true, "a"},  {"NOGAP", true, "ab"}, {"A", true, ""},
        {"", false, ""},         {"   ", false, ""}, {"el", false, ""},     {"E L", false, ""},
        {"ELQ", false, ""},      {"EL1", false, ""}, {"ÉL", false, ""},
    };
    for (const auto& c : cases) {
        std::string password = "stale";
        EXPECT_EQ(DecodePassword(c.text, codec, password), c.ok) << c.text;
        EXPECT_EQ(password, c.password) << c.text;
    }
}

TEST(PasswordEncoderTest, CodecAndDefaultPasswordsAreSettings) {
    test::TempTree tree;
    const std::string ini = tree.Path("Tresorio.ini");
    // Without settings: the defaults, and the default passwords decode.
    const TPasswordCodec builtIn = PasswordCodecFromSettings(ini);
    EXPECT_EQ(builtIn.Key, 0x2F6B9A41u);
    EXPECT_EQ(builtIn.Multiplier, 0x0019660Du);
    EXPECT_EQ(builtIn.CodePage, 1250);
    EXPECT_EQ(DecodePassword(DefaultPasswordEnc(ini), builtIn), "pinecrest");
    EXPECT_EQ(DecodePassword(KorviDefaultPasswordEnc(ini), builtIn), "korvi2db");
    EXPECT_EQ(KorviDefaultPasswordEnc(ini).size(), 16u);

    tree.File("Tresorio.ini",
              "[Firebird]\nPasswordKey=0a0B0c0D\nPasswordMultiplier=123\nPasswordCodePage=65001\n"
              "DefaultPasswordEnc=EL\nKorviDefaultPasswordEnc=NOGA\n");
    const TPasswordCodec configured = PasswordCodecFromSettings(ini);
    EXPECT_EQ(configured.Key, 0x0A0B0C0Du);
    EXPECT_EQ(configured.Multiplier, 0x0019660Du);  // not 8 hex digits: the default
    EXPECT_EQ(configured.CodePage, 65001);
    EXPECT_EQ(EncodePassword("ř", configured).size(), 4u);  // two UTF-8 bytes
    EXPECT_EQ(DefaultPasswordEnc(ini), "EL");
    EXPECT_EQ(KorviDefaultPasswordEnc(ini), "NOGA");
}

}  // namespace
}  // namespace tresorio
