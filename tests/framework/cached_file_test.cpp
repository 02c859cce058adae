/*
 * Checks a log writer that can hold text in memory, appends it to a file and moves a grown file
 * into a backup folder. Text passes from the cache to the current file when the cache overflows,
 * on a direct write, on a flush, on a change of file and on destruction. Text that cannot be
 * written stays in the cache, up to a limit. The tests work on real files in a temporary tree, and
 * a fake clock drives the pause between size checks.
 */
#include "framework/cached_file.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::ScopedFakeClock;
using test::TempTree;

// Opened as binary so that CR LF counts as two characters. A file that is missing reads as an
// empty string, not as an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CachedFileTest, CacheHoldsTextUntilItOverflowsThenWritesEverything) {
    // Declared before the writer and so destroyed after it: the writer may still write waiting
    // text while it is being destroyed.
    TempTree t;
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("log/a.log"));  // the folder is made on the first write
    w.SetFileWriteCacheSize(1000);
    const std::string line(99, 'x');  // 101 characters with CR LF
    // Nine lines make 909 characters, within the 1000 allowed, so nothing is on disk yet, not even
    // the folder. The tenth makes 1010 and sends out the whole cache, not just the excess.
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(w.WriteLnCached(line, false));
    EXPECT_FALSE(std::filesystem::exists(t.Path("log/a.log")));
    EXPECT_FALSE(w.IsCacheEmpty());
    w.WriteLnCached(line, false);  // 1010 > 1000
    EXPECT_EQ(ReadAll(t.Path("log/a.log")).size(), 1010u);
    EXPECT_TRUE(w.IsCacheEmpty());
}

// Text waiting in the cache reaches the file it was written for: ahead of a
// direct write, before the writer moves to another file, when it goes away.
TEST(CachedFileTest, CachedTextReachesItsFile) {
    using Writer = std::unique_ptr<TCachedFileWithBak>;
    struct Case {
        const char* what;
        // Takes the owning pointer by reference so that a case can destroy the writer itself.
        std::function<void(Writer& w, TempTree& t)> act;
        std::vector<std::pair<const char*, const char*>> files;  // name, expected content
    };
    const Case cases[] = {
        {"a direct write takes what waited before it",
         [](Writer& w, TempTree&) {
             w->WriteLnCached("first", false);
             w->WriteLn("second");
         },
         {{"a.log", "first\r\nsecond\r\n"}}},
        {"switching files flushes into the old one",
         [](Writer& w, TempTree& t) {
             w->WriteCached("old", false);
             w->SetFileNameCached(t.Path("b.log"));
             // True writes the text out at once. Three characters would otherwise wait in the
             // cache of 1000, and b.log is read while the writer still lives.
             w->WriteCached("new", true);
         },
         {{"a.log", "old"}, {"b.log", "new"}}},
        {"destroying writes the cache",
         [](Writer& w, TempTree&) {
             w->WriteCached("kept", false);
             w.reset();
         },
         {{"a.log", "kept"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        Writer w = std::make_unique<TCachedFileWithBak>();
        w->SetFileNameCached(t.Path("a.log"));
        w->SetFileWriteCacheSize(1000);
        c.act(w, t);
        // Outside the destroying case the writer still exists here, so its destructor cannot hide
        // a flush that did not happen.
        for (const auto& [name, text] : c.files) EXPECT_EQ(ReadAll(t.Path(name)), text);
    }
}

TEST(CachedFileTest, GrownFileMovesIntoTheBackupFolderAtMostEveryTenSeconds) {
    ScopedFakeClock clock;
    TempTree t;
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("app.log"));
    w.SetBakDir(t.Path("LogBak"));
    w.SetBakSize(100);
    w.Write(std::string(150, 'a'));
    // Within ten seconds of the last check the size is not looked at.
    clock.clock.Advance(5000);
    w.Write("b");
    EXPECT_FALSE(std::filesystem::exists(t.Path("LogBak")));
    clock.clock.Advance(6000);
    // Eleven seconds after the first write the size is checked again. The backup holds 150 + 1 + 1
    // = 152 characters, so the text is written first and the file moved afterwards.
    w.Write("c");
    EXPECT_FALSE(std::filesystem::exists(t.Path("app.log")));
    ASSERT_TRUE(std::filesystem::exists(t.Path("LogBak")));
    auto it = std::filesystem::directory_iterator(t.Path("LogBak"));
    ASSERT_NE(it, std::filesystem::directory_iterator());
    std::string name = it->path().filename().string();
    EXPECT_EQ(name.rfind("app_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    EXPECT_EQ(ReadAll(it->path().string()).size(), 152u);
    // The next text starts a new file.
    w.Write("d");
    EXPECT_EQ(ReadAll(t.Path("app.log")), "d");
}

TEST(CachedFileTest, BakNowCopiesOrMoves) {
    TempTree t;
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("app.log"));
    w.SetBakDir(t.Path("bak"));
    w.SetBakExt("old");
    w.SetFileWriteCacheSize(100);
    w.WriteCached("text", false);
    // The four characters are still in the cache, and the copy must write them out first. True
    // copies and leaves app.log in place, false moves it away.
    EXPECT_TRUE(w.BakNow(true));
    EXPECT_EQ(ReadAll(t.Path("app.log")), "text");
    EXPECT_TRUE(w.BakNow(false));
    EXPECT_FALSE(std::filesystem::exists(t.Path("app.log")));
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.Path("bak"))) {
        EXPECT_EQ(e.path().extension(), ".old");
        ++copies;
    }
    // The second backup follows the first at once, yet must get a name of its own and not replace
    // it.
    EXPECT_EQ(copies, 2);
}

TEST(CachedFileTest, UnwritableFileKeepsTheTextWithinALimit) {
    TempTree t;
    t.File("blocker", "");
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("blocker/a.log"));  // a file where the folder should be
    EXPECT_FALSE(w.Write("lost?"));
    EXPECT_FALSE(w.IsCacheEmpty());
    const std::string big(TCachedFileWithBak::kMaxUnwrittenCache / 4, 'z');
    // Eight quarters come to twice the limit, before their line ends, so older text has to be
    // dropped.
    for (int i = 0; i < 8; ++i) w.WriteLn(big);
    // The newest text is still there; the total stays bounded.
    w.SetFileNameCached(t.Path("ok.log"));
    // The text that could not go to the blocked file was carried over to the new name, and is
    // written here.
    w.Flush();
    auto size = std::filesystem::file_size(t.Path("ok.log"));
    // The total may pass the limit by one line with its CR LF, here at most five quarters and 2
    // characters.
    EXPECT_LE(size, TCachedFileWithBak::kMaxUnwrittenCache + big.size() + 2);
    EXPECT_GT(size, big.size());
}

TEST(CachedFileTest, DeleteFileAndClearCache) {
    TempTree t;
    TCachedFileWithBak w;
    w.SetFileNameCached(t.Path("a.log"));
    w.Write("x");
    w.SetFileWriteCacheSize(100);
    w.WriteCached("y", false);
    // One character is on disk and one in the cache. Both must go, or a later flush would bring
    // the file back.
    w.DeleteFileAndClearCache();
    EXPECT_TRUE(w.IsCacheEmpty());
    EXPECT_FALSE(std::filesystem::exists(t.Path("a.log")));
}

}  // namespace
}  // namespace tresorio
