// The pure pieces of the 7z engine: number encoding, attributes, times, the
// dictionary size, the x86 filter choice and the check that keeps archive
// items inside the target folder.
#include <gtest/gtest.h>

#include <vector>

#include "files/sevenzip_header.h"
#include "files/sevenzip_lzma.h"
#include "files/sevenzip_paths.h"
#include "platform/dir_walk.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Gives two lowercase digits per byte. The loop takes unsigned char because a negative char would
// widen to "fffffffa" for 0xFA, which the four-byte buffer would cut to "fff".
std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

TEST(SevenZipFormat, NumberEncoding) {
    struct Case {
        uint64_t value;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {0x7f, "7f"},
        {0x80, "8080"},
        {1294, "850e"},              // as 7-Zip writes a pack size of 1294
        {0x3fff, "bfff"},
        {0x4000, "c00040"},
        {0x1fffff, "dfffff"},
        {0x200000, "e0000020"},
        {0xffffffffffffffULL, "feffffffffffffff"},
        {0x100000000000000ULL, "ff0000000000000001"},
    };
    // The leading one bits of the first byte tell how many bytes follow, low byte first, and its
    // remaining bits hold the top of the value. 1294 is 0x50e: one byte follows, so 0x80 | 5 gives
    // 85, then 0e. Neighbours such as 0x3fff and 0x4000 sit on either side of the point where one
    // more byte is needed.
    for (const auto& c : cases) {
        std::string out;
        SevenZipWriteNumber(out, c.value);
        EXPECT_EQ(Hex(out), c.hex) << c.value;
    }
}

// The Unix mode fills the upper 16 bits and 0x8000 marks it as present; the low bits are Windows
// attributes. Mode 0100444 is 0x8124 and has no write bit, so read-only (0x01) joins archive
// (0x20) to give 0x8021.
TEST(SevenZipFormat, PosixAttributesAsSevenZipStoresThem) {
    EXPECT_EQ(SevenZipPosixFileAttrib(0100644), 0x81a48020u);  // A -rw-r--r--
    EXPECT_EQ(SevenZipPosixFileAttrib(0100444), 0x81248021u);  // RA -r--r--r--
    EXPECT_EQ(SevenZipPosixFileAttrib(0100755), 0x81ed8020u);  // A -rwxr-xr-x
}

TEST(SevenZipFormat, FileTime) {
    // File times count 100 ns steps from 1601, and this constant is 1970 on that scale. One second
    // adds 10000000 steps and 500 ns adds 5. A time before 1601 must become 0, since a negative
    // count would wrap to a huge unsigned value.
    EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ULL);
    EXPECT_EQ(UnixTimeToFileTime(1, 500), 116444736010000005ULL);
    EXPECT_EQ(UnixTimeToFileTime(-20000000000LL, 0), 0u);
}

TEST(SevenZipFormat, DictionaryFollowsTheFileSizeUpToFourMiB) {
    // Sizes round up to a power of two or three times one, with 4096 as the floor: 5000 goes to
    // 6144 (3 * 2048), while 200000 is past 196608 (3 * 65536) and goes to 262144. A size already
    // on a step, such as 3 MiB, stays as it is.
    EXPECT_EQ(SevenZipLzmaEncoder::DictSizeFor(1), 4096u);
    EXPECT_EQ(SevenZipLzmaEncoder::DictSizeFor(5000), 6144u);
    EXPECT_EQ(SevenZipLzmaEncoder::DictSizeFor(200000), 262144u);
    EXPECT_EQ(SevenZipLzmaEncoder::DictSizeFor(3u << 20), 3u << 20);
    EXPECT_EQ(SevenZipLzmaEncoder::DictSizeFor(100u << 20), 4u << 20);
}

TEST(SevenZipFormat, X86FilterForExecutableModulesOnly) {
    const uint8_t pe[] = {'M', 'Z', 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t elf[20] = {0x7f, 'E', 'L', 'F'};
    // Byte 18 is the low byte of the machine field in a little-endian ELF header.
    elf[18] = 62;  // x86-64
    uint8_t arm[20] = {0x7f, 'E', 'L', 'F'};
    arm[18] = 183;  // AArch64
    const uint8_t text[] = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    struct Case {
        const char* name;
        const uint8_t* head;
        bool want;
    } cases[] = {
        {"/p/PosMain.exe", pe, true},     {"/p/Drivers/Scales.DLL", elf, true}, {"/p/libx.so.1.2", elf, true},
        {"/p/readme.exe", text, false},   {"/p/program.bin", elf, false},        {"/p/arm.dll", arm, false},
        {"/p/noext", pe, false},
    };
    // Name and content must both agree: text called .exe is turned down, and so is an MZ head
    // without an extension. The extension's case does not matter, nor does an ELF head under .DLL.
    // The length passed is 20, so a head added here needs at least that many bytes.
    for (const auto& c : cases) EXPECT_EQ(SevenZipWantsX86Filter(c.name, c.head, 20), c.want) << c.name;
}

// A byte that is not part of valid UTF-8 is stored as U+EF00 plus its value, so 0xFA becomes
// U+EFFA. Invalid sequences are escaped byte by byte, never decoded.
TEST(SevenZipFormat, NamesKeepBytesThatAreNotUtf8) {
    const struct {
        std::string name;
        std::u16string stored;
    } cases[] = {
        {"a/b.txt", u"a/b.txt"},
        {"\xC5\xBEluv\xC3\xA9 \xF0\x9F\x98\x80", u"\u017eluv\u00e9 \U0001F600"},
        {"x\xFA.txt", u"x\uEFFA.txt"},                   // code page 1250
        {"\xC5", u"\uEFC5"},                             // cut short
        {"\xC0\xAF", u"\uEFC0\uEFAF"},                   // overlong "/": no separator
        {"\xED\xA0\x80", u"\uEFED\uEFA0\uEF80"},        // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SevenZipNameToUtf16(c.name) == c.stored) << Hex(c.name);
        // Read back (libarchive hands names out as UTF-8): the same bytes.
        EXPECT_EQ(Hex(SevenZipNameFromUtf8(Utf16ToUtf8(c.stored))), Hex(c.name));
    }
}

// A ".." component is refused even where it would lead back inside, and also between backslashes
// on POSIX; "..a" and "b.." are ordinary names. Drive prefixes are refused on both systems. "."
// components are dropped, so "./" leaves nothing and is refused like the empty name.
TEST(SevenZipPaths, ItemsStayInsideTheTarget) {
    struct Case {
        const char* name;
        const char* target;  // "" = refused
    } cases[] = {
        {"a.txt", "/t/a.txt"},
        {"sub/dir/b.dll", "/t/sub/dir/b.dll"},
#ifdef _WIN32
        {"sub\\win\\c.ini", "/t/sub/win/c.ini"},
#else
        // On POSIX a "\" is a letter of the name, never a folder.
        {"sub\\win\\c.ini", "/t/sub\\win\\c.ini"},
        {"a\\b..", "/t/a\\b.."},
#endif
        {"a\\..\\b", ""},
        {"./x/./y", "/t/x/y"},
        {"Účetnictví/příjmy 2024.txt", "/t/Účetnictví/příjmy 2024.txt"},
        {"..a/b..", "/t/..a/b.."},
        {"/etc/passwd", ""},
        {"\\windows\\x", ""},
        {"C:\\x.txt", ""},
        {"c:x.txt", ""},
        {"../evil", ""},
        {"a/../../evil", ""},
        {"", ""},
        {"./", ""},
    };
    for (const auto& c : cases) {
        std::string target, why;
        bool ok = SevenZipTargetPath("/t/", c.name, target, why);
        if (*c.target) {
            EXPECT_TRUE(ok) << c.name << ": " << why;
            EXPECT_EQ(target, c.target);
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_FALSE(why.empty());
        }
    }
}

// The value is followed from the folder that holds the link. "d/e/f" lies two folders deep, so
// "../../x" still lands in the target while "../../../x" ends one level above it.
TEST(SevenZipPaths, LinksMayNotPointOut) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"lib/libx.so", "libx.so.1", true},   {"lib/a", "../bin/b", true}, {"d/e/f", "../../x/./y", true},
        {"lib/a", "../../etc", false},        {"a", "/etc/passwd", false}, {"a", "..", false},
        {"d/e/f", "../../../x", false},       {"a", "", false},            {"a", "C:\\x", false},
        // ".." behind a name climbs out of wherever that name leads: with the
        // item "y" a link to ".", "x" -> "y/.." is the target's parent.
        {"a", "b/../c", false},               {"x", "y/..", false},        {"d/x", "../y/../z", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(SevenZipLinkStaysInside(c.name, c.value, why), c.ok) << c.name << " -> " << c.value;
    }
}

// Names Windows cannot hold: refused under Windows' rules (by the check that
// a test of a backup and its unpacking share), taken under POSIX' rules.
TEST(SevenZipPaths, WindowsNamesAreRefusedUnderWindowsRules) {
    // The loop stops after 160 rounds of 201 characters, so the path has 32165 with its file name.
    // Its folder names are just 200 long, which leaves the total length as the thing refused.
    const std::string longPath = [] {
        std::string p;
        while (p.size() < 32000) p += std::string(200, 'd') + "/";
        return p + "f.txt";
    }();
    const std::string refused[] = {
        "CON", "NUL", "Data/AUX.txt", "com1", "LPT1", "CONIN$", "prn", "nul .txt", "Data/COM\u00B9.log",
        "Data/x.", "Data/x ", "...", "Data/a<b", "a>b", "a|b", "a?b", "a*b", "a\"b", "Data/ok\x01.txt",
        "tab\there", "Data/ok.txt:stream", "Data:stream", "::$DATA", longPath,
    };
    TItemNameRules windows;
    windows.windowsNames = true;
    for (const std::string& name : refused) {
        std::string rel, why;
        // A check remembers the names it was given, as the case twins below rely on, so a new one
        // per name judges that name alone.
        SevenZipItemCheck check(windows);
        EXPECT_FALSE(check.Check(name, SevenZipItemKind::File, "", rel, why)) << ItemNameForDisplay(name);
        EXPECT_FALSE(why.empty());
        // Empty rules are passed explicitly: without an argument the check takes those of the
        // running system, and the result would differ on Windows.
        SevenZipItemCheck posix(TItemNameRules{});
        EXPECT_TRUE(posix.Check(name, SevenZipItemKind::File, "", rel, why)) << ItemNameForDisplay(name) << why;
    }
    // Near misses: a device name counts only as the whole part before the first dot, and COM or
    // LPT needs exactly one digit. Dots are refused at the end of a name, not at its start or
    // middle.
    for (const char* name : {"CONFIG.XML", "console.txt", "Data/NUL1", "COM10", "a.b.c", ".hidden", "Účty/čč.txt",
                             "LPT", "auxiliary.dat"}) {
        std::string rel, why;
        SevenZipItemCheck check(windows);
        EXPECT_TRUE(check.Check(name, SevenZipItemKind::File, "", rel, why)) << name << ": " << why;
    }
}

// Where case does not count, "DATA/SERVER/CONFIG.XML" beside
// "Data/Server/config.xml" is one file written twice: refused, naming the
// first. The same name twice is still one item replacing the other.
TEST(SevenZipPaths, CaseTwinsAreRefusedWhereCaseDoesNotCount) {
    TItemNameRules insensitive;
    insensitive.caseInsensitive = true;
    struct Case {
        std::vector<std::pair<const char*, SevenZipItemKind>> items;
        bool ok;
    } cases[] = {
        {{{"Data/Server/config.xml", SevenZipItemKind::File}, {"DATA/SERVER/CONFIG.XML", SevenZipItemKind::File}},
         false},
        {{{"Data/Server/config.xml", SevenZipItemKind::File}, {"Data/Server/Config.xml", SevenZipItemKind::File}},
         false},
        {{{"Účty/a.txt", SevenZipItemKind::File}, {"ÚČTY/b.txt", SevenZipItemKind::File}}, false},
        {{{"Data", SevenZipItemKind::Dir}, {"data", SevenZipItemKind::Dir}}, false},
        {{{"Data/a.txt", SevenZipItemKind::File}, {"Data/a.txt", SevenZipItemKind::File}}, true},
        {{{"Data", SevenZipItemKind::Dir}, {"Data/a.txt", SevenZipItemKind::File}, {"Data/b.txt", SevenZipItemKind::File}},
         true},
    };
    // Folders implied by a path are compared too: "Účty/a.txt" and "ÚČTY/b.txt" are different
    // files, yet their parents clash. This also needs case folding beyond ASCII. Repeating a
    // folder in the same spelling is no clash.
    for (const Case& c : cases) {
        SevenZipItemCheck check(insensitive), sensitive(TItemNameRules{});
        bool ok = true, okSensitive = true;
        std::string rel, why, whySensitive;
        for (const auto& [name, kind] : c.items) {
            // The short circuit stops at the first refusal, so the reason tested below is the one
            // that refusal gave.
            ok = ok && check.Check(name, kind, "", rel, why);
            okSensitive = okSensitive && sensitive.Check(name, kind, "", rel, whySensitive);
        }
        EXPECT_EQ(ok, c.ok) << c.items.back().first << ": " << why;
        EXPECT_TRUE(okSensitive) << c.items.back().first << ": " << whySensitive;
        if (!c.ok) {
            // Four bytes are "Data" or, with two bytes per letter, "Úč", so no character is cut in
            // half.
            EXPECT_NE(why.find(std::string(c.items.front().first).substr(0, 4)), std::string::npos) << why;
        }
    }
}

// The rules of the system the program runs on: Windows' on Windows.
TEST(SevenZipPaths, ThePlatformsOwnRulesApply) {
    SevenZipItemCheck check;
    std::string rel, why;
    const bool refused = !check.Check("Data/CON.txt", SevenZipItemKind::File, "", rel, why);
    EXPECT_EQ(refused, DirNamesFollowWindowsRules()) << why;
    SevenZipItemCheck twins;
    // The twin below proves something only if this first name was accepted and remembered, hence
    // the assert.
    ASSERT_TRUE(twins.Check("Data/config.xml", SevenZipItemKind::File, "", rel, why));
    EXPECT_EQ(!twins.Check("DATA/CONFIG.XML", SevenZipItemKind::File, "", rel, why), !DirNamesCaseSensitive());
}

TEST(SevenZipPaths, ControlCharactersAreShownEscaped) {
    // Control bytes become \x and two uppercase digits, so a tab shows as \x09 and not \t. Bytes
    // from 0x80 up pass unchanged, which keeps Czech names readable.
    EXPECT_EQ(ItemNameForDisplay("Data/a\x01\tb\x7f.txt"), "Data/a\\x01\\x09b\\x7F.txt");
    EXPECT_EQ(ItemNameForDisplay("Účty/ok.txt"), "Účty/ok.txt");
}

}  // namespace
}  // namespace tresorio
