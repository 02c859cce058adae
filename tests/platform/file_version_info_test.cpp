// The version resource reader on real PE files linked by the mingw binutils,
// checked against 7zz as an independent reader, and on damaged copies of them.
#include "platform/file_version_info.h"

#include <gtest/gtest.h>

#include "support/pe_fixtures.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ReadBytes;

// The four linked files are made once for the whole suite and shared by the tests, since linking
// is the slow part. A test that needs a broken file changes its own copy of the bytes in memory,
// so the linked files must stay as they are for the tests that follow.
class VersionResourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tree must exist before the first File() call, which goes through this pointer.
        tree = new test::TempTree();
        ASSERT_TRUE(test::MakePeFile(File("pe64.exe"), "--version 2.1.0.5"));
        ASSERT_TRUE(test::MakePeFile(File("pe32.exe"), "--version 1.1.9.21 --string-version '1.1.9.21 (32)' --pe32"));
        ASSERT_TRUE(test::MakePeFile(File("novers.exe"), "--no-version"));
        ASSERT_TRUE(test::MakePeFile(File("english.exe"),
                                     "--version 65535.0.70000.1 --string-version 'x 5' --lang 0409 --codepage 1252"));
    }
    static void TearDownTestSuite() { delete tree; }
    static std::string File(const std::string& name) { return tree->Path(name); }

    // The fixed record's file version, as 7zz shows it.
    static std::string FixedVersion(const std::vector<uint8_t>& resource) {
        std::vector<uint8_t> v;
        // The last word read is bytes 14 and 15, hence at least 16 bytes.
        if (!QueryVersionValue(resource, "\\", v) || v.size() < 16) return "";
        auto word = [&v](size_t at) { return std::to_string(v[at] | (v[at + 1] << 8)); };
        return word(10) + "." + word(8) + "." + word(14) + "." + word(12);
    }

    // Offsets of the resource tree of a linked file, for damaging it on purpose.
    struct Layout {
        size_t rsrc = 0;  // file offset of the resource section
        uint32_t rsrcRva = 0;
    };
    // Offsets are used without bounds checks, so this is for intact linker output, not for damaged
    // images. Without a .rsrc section the result is all zeros, which the caller must test for.
    static Layout FindLayout(const std::vector<uint8_t>& b) {
        auto u16 = [&b](size_t at) { return size_t(b[at] | (b[at + 1] << 8)); };
        auto u32 = [&b](size_t at) { return uint32_t(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)); };
        // The value at 0x3C leads to the PE signature; 4 bytes on is the 20-byte COFF header. The
        // size of the optional header is read from the file because it differs between PE32 and
        // PE32+, and the section table starts right behind it.
        size_t coff = u32(0x3C) + 4, opt = coff + 20, table = opt + u16(coff + 16);
        for (size_t i = 0; i < u16(coff + 2); ++i) {
            size_t s = table + i * 40;
            if (std::string(reinterpret_cast<const char*>(&b[s]), 5) == ".rsrc") return {u32(s + 20), u32(s + 12)};
        }
        return {};
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
    // The top byte is made unsigned before the shift: directory offsets carry bit 31 as a flag,
    // and 0x80 shifted by 24 does not fit a signed int.
    static uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
    }

    // Static because googletest builds a new fixture object for each test, while the files have to
    // outlive them all.
    static test::TempTree* tree;
};
test::TempTree* VersionResourceTest::tree = nullptr;

TEST_F(VersionResourceTest, ReadsWhatSevenZipReadsFromPe32AndPe32Plus) {
    struct Case {
        const char* file;
        // Each part of a version has 16 bits: 65535 is the largest that fits, and 70000 keeps
        // 70000 - 65536 = 4464.
        const char* version;
    } cases[] = {{"pe64.exe", "2.1.0.5"}, {"pe32.exe", "1.1.9.21"}, {"english.exe", "65535.0.4464.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> resource;
        ASSERT_TRUE(ReadFileVersionResource(File(c.file), resource));
        std::vector<std::string> reference = test::SevenZipFileVersions(File(c.file));
        // 7zz lists the fixed record's version, then the string when it differs.
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(FixedVersion(resource), c.version);
        EXPECT_EQ(FixedVersion(resource), reference[0]);
        std::vector<uint8_t> translation;
        ASSERT_TRUE(QueryVersionValue(resource, "\\VarFileInfo\\Translation", translation));
        // Four bytes are one pair of language and code page.
        ASSERT_EQ(translation.size(), 4u);
        char block[9];
        // Both words are stored low byte first, while the block name has the high byte first.
        // Language 0409 with code page 1252 (0x04E4) is stored as 09 04 E4 04 and gives
        // "040904E4".
        std::snprintf(block, sizeof block, "%02X%02X%02X%02X", translation[1], translation[0], translation[3],
                      translation[2]);
        // The last entry is the version string, or the fixed version itself when both are equal
        // and 7zz lists just one.
        EXPECT_EQ(QueryVersionString(resource, std::string("\\StringFileInfo\\") + block + "\\FileVersion"),
                  reference.back());
        // Path elements compare without case.
        EXPECT_EQ(QueryVersionString(resource, std::string("\\stringfileinfo\\") + block + "\\fileversion"),
                  reference.back());
    }
}

TEST_F(VersionResourceTest, FileWithoutVersionResourceOrNotPeGivesNoData) {
    std::vector<uint8_t> resource;
    EXPECT_FALSE(ReadFileVersionResource(File("novers.exe"), resource));
    EXPECT_FALSE(ReadFileVersionResource(File("missing.exe"), resource));
    // Starts like a DOS header, but its 19 bytes end before the offset field at 0x3C.
    test::WriteText(File("text.exe"), "MZ but nothing else");
    EXPECT_FALSE(ReadFileVersionResource(File("text.exe"), resource));
    EXPECT_FALSE(ReadFileVersionResource("/proc/self/exe", resource));  // an ELF file
    EXPECT_TRUE(resource.empty());
    // The same vector is input and output here; an empty resource has no root block to answer
    // from.
    EXPECT_FALSE(QueryVersionValue(resource, "\\", resource));
}

TEST_F(VersionResourceTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    std::vector<uint8_t> image = ReadBytes(File("pe64.exe")), resource;
    ASSERT_TRUE(ExtractVersionResource(image, resource));
    size_t accepted = 0;
    for (size_t len = 0; len < image.size(); ++len) {
        // Each cut is a vector of its own, so a read past its end leaves the buffer instead of
        // finding the rest of the image.
        std::vector<uint8_t> cut(image.begin(), image.begin() + long(len));
        if (ExtractVersionResource(cut, resource)) ++accepted;
    }
    // ld pads the last section; only cuts inside that padding still hold the resource.
    EXPECT_LT(accepted, image.size() / 4);
}

TEST_F(VersionResourceTest, DamagedResourceTreesGiveNoData) {
    const std::vector<uint8_t> image = ReadBytes(File("pe64.exe"));
    const Layout l = FindLayout(image);
    ASSERT_NE(l.rsrc, 0u);
    // The root holds one entry (type 16); its sub-directory one (name 1), whose
    // sub-directory holds the language entry that points at the data entry.
    size_t typeEntry = l.rsrc + 16;
    // A directory has a 16-byte header, then 8-byte entries: an id and an offset from the start of
    // the section. Bit 31 of the offset marks a sub-directory and is masked off to get the
    // position.
    size_t nameDir = l.rsrc + (Get32(image, typeEntry + 4) & 0x7FFFFFFF);
    size_t langDir = l.rsrc + (Get32(image, nameDir + 16 + 4) & 0x7FFFFFFF);
    // No mask here: the language entry points at a data entry, so bit 31 is clear. The data entry
    // starts with the address of the data, followed by its size.
    size_t dataEntry = l.rsrc + Get32(image, langDir + 16 + 4);
    // Each case replaces one 32-bit value. Values near the top of the range also catch sums that
    // wrap: 0xFFFFFFF0 plus the 24 bytes of signature and COFF header is 8 in 32 bits, which would
    // pass a plain check against the file size.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"type entry pointing at the root (a loop)", typeEntry + 4, 0x80000000},
        {"name entry pointing at its own directory", nameDir + 16 + 4, 0x80000000 | uint32_t(nameDir - l.rsrc)},
        {"a fourth level below the language", langDir + 16 + 4, 0x80000000 | uint32_t(langDir - l.rsrc)},
        {"data beyond the end of the file", dataEntry, 0x7FFFFFF0},
        {"data size beyond the section", dataEntry + 4, 0x00FFFFFF},
        {"sub-directory offset beyond the section", typeEntry + 4, 0xFFFFFFF0},
        {"huge entry counts", l.rsrc + 12, 0xFFFFFFFF},
        {"no version type", typeEntry, 3},
        {"e_lfanew beyond the end", 0x3C, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = image, resource;
        Put32(damaged, c.at, c.value);
        EXPECT_FALSE(ExtractVersionResource(damaged, resource));
    }
}

TEST_F(VersionResourceTest, DamagedVersionBlocksAnswerNothingOutsideTheirBlock) {
    std::vector<uint8_t> resource;
    ASSERT_TRUE(ReadFileVersionResource(File("pe64.exe"), resource));
    std::vector<uint8_t> value;
    // Every block length the root can claim, and every cut of the resource.
    for (uint32_t length = 0; length <= resource.size() + 8; ++length) {
        std::vector<uint8_t> r = resource;
        // A version block begins with its own length as a little-endian 16-bit value. The answers
        // are not checked in this loop; the calls have only to return without reading outside the
        // vector.
        r[0] = uint8_t(length), r[1] = uint8_t(length >> 8);
        QueryVersionString(r, "\\StringFileInfo\\040504E4\\FileVersion");
        QueryVersionValue(r, "\\VarFileInfo\\Translation", value);
    }
    size_t rootLength = resource[0] | (resource[1] << 8);
    // A cut shorter than the length the root claims must be refused, whatever part of the tree is
    // still complete.
    for (size_t len = 0; len < rootLength; ++len) {
        std::vector<uint8_t> r(resource.begin(), resource.begin() + long(len));
        EXPECT_FALSE(QueryVersionValue(r, "\\VarFileInfo\\Translation", value)) << len;
    }
    // A key without its terminating zero.
    std::vector<uint8_t> r(resource.begin(), resource.begin() + 10);
    // The length is set to match the 10 bytes, so the refusal has to come from the key: after the
    // 6-byte header just two UTF-16 characters are left, with no zero behind them.
    r[0] = 10, r[1] = 0;
    EXPECT_FALSE(QueryVersionValue(r, "\\", value));
}

}  // namespace
}  // namespace tresorio
