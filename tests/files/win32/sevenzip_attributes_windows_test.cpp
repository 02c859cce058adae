// Hidden and system files come back hidden and system (read-only as before):
// the attributes the archive keeps are given to the unpacked files.
#include <windows.h>

#include <gtest/gtest.h>

#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "platform/win32/wide.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(SevenZipAttributesWindows, HiddenSystemAndReadOnlyComeBack) {
    test::TempTree t;
    struct Case {
        const char* name;
        // Zero means that no attribute is set and none of the three compared below may come back.
        DWORD attr;
    } cases[] = {
        {"skryty.dat", FILE_ATTRIBUTE_HIDDEN},
        {"systemovy.sys", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN},
        {"jen ke cteni.txt", FILE_ATTRIBUTE_READONLY},
        {"obycejny.txt", 0},
    };
    std::vector<SevenZipSource> sources;
    for (const Case& c : cases) {
        t.File(std::string("src/") + c.name, "obsah");
        // The attributes go on after the content is written, since a read-only file could not be
        // opened for writing, and before the archive is made, since the writer has to find them on
        // the source. A zero is skipped, so that file keeps whatever Windows gave it.
        if (c.attr) ASSERT_TRUE(SetFileAttributesW(WidePath(t.Path(std::string("src/") + c.name)).c_str(), c.attr));
        sources.push_back({t.Path(std::string("src/") + c.name), c.name});
    }
    test::AcceptAllEvents ev;
    SevenZipStatus st;
    ASSERT_EQ(SevenZipWriter().Write(t.Path("a.7z"), sources, ev, st), 1) << st.detail;
    ASSERT_EQ(SevenZipReader().Extract(t.Path("a.7z"), t.Path("out"), ev, st), 1) << st.detail;
    // Windows sets bits of its own on new files, such as the archive bit, so only these three are
    // compared.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (const Case& c : cases) {
        const DWORD attr = GetFileAttributesW(WidePath(t.Path(std::string("out/") + c.name)).c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so a file that was not unpacked would
        // otherwise look hidden, system and read-only.
        ASSERT_NE(attr, INVALID_FILE_ATTRIBUTES) << c.name;
        EXPECT_EQ(attr & kept, c.attr) << c.name;
        // Windows does not delete a read-only file, so both copies are made normal again before
        // the temporary tree goes.
        SetFileAttributesW(WidePath(t.Path(std::string("out/") + c.name)).c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(WidePath(t.Path(std::string("src/") + c.name)).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace
}  // namespace tresorio
