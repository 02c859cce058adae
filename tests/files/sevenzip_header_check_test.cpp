// The check of a 7z header's structure: headers whose CRCs are right but
// whose counts disagree are refused as 7-Zip refuses them ("Headers
// Error"), sound ones of any writer pass.
#include <gtest/gtest.h>
#include <lzma.h>

#include "files/sevenzip_header.h"
#include "files/sevenzip_header_check.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using namespace sevenzip_property;

// An archive of `packed` data bytes and the plain header `header`, every CRC right.
std::string ArchiveWith(const std::string& packed, const std::string& header) {
    const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0);
    const auto sig = BuildSevenZipSignatureHeader(packed.size(), header.size(), crc);
    return std::string(reinterpret_cast<const char*>(sig.data()), sig.size()) + packed + header;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

SevenZipItemInfo Item(const std::string& name, bool hasStream) {
    SevenZipItemInfo item;
    item.name = name;
    item.hasStream = hasStream;
    item.hasAttrib = true;
    item.attrib = 0x20;
    return item;
}

TEST(SevenZipHeaderCheck, StructureAsSevenZipJudgesIt) {
    SevenZipFolder stored;
    stored.packSize = stored.unpackSize = 4;
    stored.crc = lzma_crc32(reinterpret_cast<const uint8_t*>("data"), 4, 0);
    // The names "a" and "b" as the FilesInfo property holds them.
    const std::string names = Bytes({kName, 9, 0, 'a', 0, 0, 0, 'b', 0, 0, 0});
    struct Case {
        const char* name;
        std::string packed, header;
        bool sound;
    } cases[] = {
        {"our writer's", "data", BuildSevenZipHeader({Item("a.txt", true), Item("empty.txt", false)}, {stored}), true},
        {"no items at all", "", Bytes({kHeader, kEnd}), true},
        // Data in the archive that no item claims: a reader would list nothing.
        {"data no item claims", "data", BuildSevenZipHeader({Item("empty.txt", false)}, {stored}), false},
        // One item, two names.
        {"more names than items", "", Bytes({kHeader, kFilesInfo, 1, kEmptyStream, 1, 0x80}) + names +
                                           Bytes({kEnd, kEnd}), false},
        // Two items, attributes for one.
        {"attributes for fewer items", "",
         Bytes({kHeader, kFilesInfo, 2, kEmptyStream, 1, 0xC0}) + names +
             Bytes({kWinAttributes, 6, 1, 0, 0x20, 0, 0, 0, kEnd, kEnd}), false},
        // One packed stream, one folder whose coder reads two.
        {"folder lacks a packed stream", "data",
         Bytes({kHeader, kMainStreamsInfo, kPackInfo, 0, 1, kSize, 4, kEnd, kUnPackInfo, kFolder, 1, 0, 1, 0x11, 0, 2,
                1, 0, 1, kCodersUnPackSize, 4, kEnd, kEnd, kFilesInfo, 1, kName, 5, 0, 'a', 0, 0, 0, kEnd, kEnd}),
         false},
    };
    test::TempTree t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteText(t.Path("x.7z"), ArchiveWith(c.packed, c.header));
        std::string why;
        EXPECT_EQ(SevenZipHeadersSound(TArchiveSpan(t.Path("x.7z")), why), c.sound) << why;
        if (!c.sound) EXPECT_EQ(why.rfind(kMalformedHeader, 0), 0u) << why;
    }
}

}  // namespace
}  // namespace tresorio
