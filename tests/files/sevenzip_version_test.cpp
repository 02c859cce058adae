// The format version behind the 7z signature is the one part of an archive's
// start that no CRC guards: every changed bit of it is refused by a test
// and an unpacking, for a whole file and for an archive read in place
// inside another file.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

TEST(SevenZipVersion, EveryChangedBitOfTheVersionIsRefused) {
    TempTree t;
    t.File("src/a.txt", "obsah souboru");
    test::AcceptAllEvents ev;
    SevenZipStatus st;
    ASSERT_EQ(SevenZipWriter().Write(t.Path("good.7z"), {{t.Path("src/a.txt"), "a.txt"}}, ev, st), 1) << st.detail;
    const std::string good = test::ReadText(t.Path("good.7z"));
    const std::string before(100, 'x'), after(50, 'y');  // an archive inside another file
    for (size_t at : {6u, 7u}) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
            test::WriteText(t.Path("bad.7z"), bad);
            EXPECT_EQ(SevenZipReader().Test(t.Path("bad.7z"), ev, st), 0);
            EXPECT_EQ(st.errCode, szeCrcError);
            EXPECT_NE(st.detail.find("verze formátu 7z"), std::string::npos) << st.detail;
            EXPECT_EQ(SevenZipReader().Extract(t.Path("bad.7z"), t.Path("out"), ev, st), 0);
            EXPECT_FALSE(std::filesystem::exists(test::Utf8Path(t.Path("out/a.txt"))));
            test::WriteText(t.Path("outer.bin"), before + bad + after);
            TArchiveSpan inPlace;
            inPlace.path = t.Path("outer.bin");
            inPlace.offset = before.size();
            inPlace.size = bad.size();
            EXPECT_EQ(SevenZipReader().Test(inPlace, ev, st), 0);
        }
    }
    test::WriteText(t.Path("outer.bin"), before + good + after);
    TArchiveSpan inPlace;
    inPlace.path = t.Path("outer.bin");
    inPlace.offset = before.size();
    inPlace.size = good.size();
    EXPECT_EQ(SevenZipReader().Test(inPlace, ev, st), 1) << st.detail;
    EXPECT_EQ(SevenZipReader().Test(t.Path("good.7z"), ev, st), 1) << st.detail;
}

}  // namespace
}  // namespace tresorio
