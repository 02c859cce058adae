// The archive engine against a hostile or unlucky file system: a folder
// swapped for a link while a file is written, links in the restore target,
// leftovers of killed runs, file times past 2262, and refused items named in
// the operator's error text.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "files/archive.h"
#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "framework/progress.h"
#include "platform/atomic_file.h"
#include "support/log_lines.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempTree;

using NoEvents = test::AcceptAllEvents;

std::string Noise(size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

int Pack(const std::string& archive, const std::vector<SevenZipSource>& sources) {
    NoEvents ev;
    SevenZipStatus st;
    return SevenZipWriter().Write(archive, sources, ev, st);
}

// The entries of a folder whose names carry the temporary-file mark.
std::vector<std::string> TempLeftovers(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tresorio-tmp") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

TEST(SevenZipHostile, FolderSwappedForALinkWhileAFileIsWrittenIsNotWrittenThrough) {
    TempTree t;
    // Large enough to be handed out in several blocks.
    t.File("src/big.bin", Noise(3u << 20));
    t.File("src/next.txt", "next item");
    ASSERT_EQ(Pack(t.Path("a.7z"), {{t.Path("src/big.bin"), "sub/big.bin"}, {t.Path("src/next.txt"), "sub/next.txt"}}),
              1);
    t.Dir("elsewhere");
    bool swapped = false;
    SevenZipReaderHooks hooks;
    hooks.afterBlock = [&](const std::string&) {
        if (swapped) return;
        // Another account owning "sub" swaps it for a link to anywhere.
        fs::rename(t.Path("dest/sub"), t.Path("dest/moved"));
        fs::create_symlink(t.Path("elsewhere"), t.Path("dest/sub"));
        swapped = true;
    };
    NoEvents ev;
    SevenZipStatus st;
    SevenZipReader reader(hooks);
    EXPECT_EQ(reader.Extract(t.Path("a.7z"), t.Path("dest"), ev, st), 1);
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(fs::is_empty(t.Path("elsewhere")));
    // What was checked is what was written into: the folder that was moved.
    EXPECT_EQ(ReadText(t.Path("dest/moved/next.txt")), "next item");
    EXPECT_EQ(fs::file_size(t.Path("dest/moved/big.bin")), 3u << 20);
}

TEST(SevenZipHostile, LinkInTheTargetOnTheWayIsRefused) {
    TempTree t;
    t.File("src/a.txt", "a");
    ASSERT_EQ(Pack(t.Path("a.7z"), {{t.Path("src/a.txt"), "sub/a.txt"}}), 1);
    t.Dir("elsewhere");
    t.Dir("dest");
    t.Link("dest/sub", t.Path("elsewhere"));
    NoEvents ev;
    SevenZipStatus st;
    EXPECT_EQ(SevenZipReader().Extract(t.Path("a.7z"), t.Path("dest"), ev, st), 0);
    EXPECT_TRUE(st.refused);
    EXPECT_EQ(st.file, "sub/a.txt");
    EXPECT_TRUE(fs::is_empty(t.Path("elsewhere")));
}

// A restore replaces links in the target themselves: a dangling one, one to
// a folder, one to a file nobody may write.
TEST(SevenZipHostile, RestoreReplacesLinksInTheTarget) {
    TempTree t;
    for (const char* n : {"dangling", "to_dir", "to_ro"}) t.File(std::string("src/") + n, std::string("new ") + n);
    TArchive a;
    a.FileList().RootDir = t.Path("src/");
    a.FileList().IncludeList() = {"*.*"};
    TErr err;
    ASSERT_EQ(MakeBackupErr(a, err, t.Path("x.7z")), 1);

    t.Dir("other");
    t.File("ro.txt", "read only");
    fs::permissions(t.Path("ro.txt"), fs::perms(0444));
    t.Dir("dest");
    t.Link("dest/dangling", t.Path("nothing-here"));
    t.Link("dest/to_dir", t.Path("other"));
    t.Link("dest/to_ro", t.Path("ro.txt"));
    // The super-user may write any file; an open file descriptor held
    // elsewhere would be the refusal then. Without it the link is replaced.
    TArchive r;
    r.CommonBackupOptions = cbNoInteract;
    TErr rerr;
    EXPECT_EQ(RestoreBackupErr(r, rerr, t.Path("x.7z"), t.Path("dest")), 1) << rerr.XLastErrorExtraText();
    for (const char* n : {"dangling", "to_dir", "to_ro"}) {
        EXPECT_FALSE(fs::is_symlink(t.Path(std::string("dest/") + n))) << n;
        EXPECT_EQ(ReadText(t.Path(std::string("dest/") + n)), std::string("new ") + n);
    }
    EXPECT_EQ(ReadText(t.Path("ro.txt")), "read only");
    EXPECT_TRUE(fs::is_empty(t.Path("other")));
}

TEST(SevenZipHostile, LeftoversOfKilledRunsAreRemovedByTheNextRunOnly) {
    TempTree t;
    t.File("src/a.txt", "a");
    t.Dir("out");
    t.Dir("dest/sub");
    // A killed backup and a killed restore: our own, nobody holds them.
    t.File("out/.x.7z.tresorio-tmp0123abcd", "half an archive");
    t.File("dest/sub/.a.txt.tresorio-tmp89abcdef", "half a file");
    // Not ours to remove: another archive's, a look-alike, one still written.
    t.File("out/.y.7z.tresorio-tmp0123abcd", "another backup's");
    t.File("out/x.7z.tmp123456", "a look-alike");
    int err = 0;
    TAtomicFile busy;
    ASSERT_TRUE(busy.Create(t.Path("out/x.7z"), err));

    ASSERT_EQ(Pack(t.Path("out/x.7z"), {{t.Path("src/a.txt"), "sub/a.txt"}}), 1);
    std::vector<std::string> left = TempLeftovers(t.Path("out"));
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], busy.TempName());
    EXPECT_EQ(left[1], ".y.7z.tresorio-tmp0123abcd");
    EXPECT_TRUE(fs::exists(t.Path("out/x.7z.tmp123456")));

    NoEvents ev;
    SevenZipStatus st;
    ASSERT_EQ(SevenZipReader().Extract(t.Path("out/x.7z"), t.Path("dest"), ev, st), 1);
    EXPECT_TRUE(TempLeftovers(t.Path("dest/sub")).empty());
    EXPECT_EQ(ReadText(t.Path("dest/sub/a.txt")), "a");
}

TEST(SevenZipHostile, TimesPast2262AreKeptNotWrapped) {
    TempTree t;
    t.File("src/late.txt", "from the future");
    struct timespec times[2] = {{0, UTIME_OMIT}, {10413792000, 0}};  // 2300-01-01
    if (::utimensat(AT_FDCWD, t.Path("src/late.txt").c_str(), times, 0) != 0)
        GTEST_SKIP() << "the file system keeps no such time";
    struct stat st;
    ASSERT_EQ(::stat(t.Path("src/late.txt").c_str(), &st), 0);
    if (st.st_mtim.tv_sec != 10413792000) GTEST_SKIP() << "the file system keeps no such time";
    ASSERT_EQ(Pack(t.Path("a.7z"), {{t.Path("src/late.txt"), "late.txt"}}), 1);
    NoEvents ev;
    SevenZipStatus s;
    ASSERT_EQ(SevenZipReader().Extract(t.Path("a.7z"), t.Path("dest"), ev, s), 1);
    ASSERT_EQ(::stat(t.Path("dest/late.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 10413792000);
}

TEST(SevenZipHostile, ExtractedFilesFollowTheUmask) {
    TempTree t;
    t.File("src/open.txt", "x");
    fs::permissions(t.Path("src/open.txt"), fs::perms(0666));
    ASSERT_EQ(Pack(t.Path("a.7z"), {{t.Path("src/open.txt"), "open.txt"}}), 1);
    mode_t old = ::umask(027);
    // The umask is read once per process: what it was at start is what counts.
    ::umask(old);
    NoEvents ev;
    SevenZipStatus s;
    ASSERT_EQ(SevenZipReader().Extract(t.Path("a.7z"), t.Path("dest"), ev, s), 1);
    struct stat st;
    ASSERT_EQ(::stat(t.Path("dest/open.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, TAtomicFile::WithUmask(0666));
    EXPECT_EQ(st.st_mode & 0777 & ~(0666 & ~old), 0u);
}

// Links among the files to pack: one to a place inside the packed folder is
// stored as a link and restored as one; one leading out of it (to a secret)
// is left out, logged and counted; a fifo and a dangling link are logged.
TEST(SevenZipHostile, LinksArePackedAsLinksOrLeftOut) {
    TempTree t;
    t.File("secret", "root only");
    t.File("src/data/real.txt", "real");
    t.Link("src/data/inside.txt", "real.txt");
    t.Link("src/top.txt", t.Path("src/data/real.txt"));  // absolute, but inside
    t.Link("src/outside.txt", t.Path("secret"));
    t.Link("src/dangling.txt", t.Path("nothing"));
    ASSERT_EQ(::mkfifo(t.Path("src/pipe.txt").c_str(), 0600), 0);
    TArchive a;
    a.FileList().RootDir = t.Path("src/");
    a.FileList().IncludeList() = {"*.*"};
    a.MakeBackupOptions = mbRecurseDir;
    TErr err;
    ASSERT_EQ(MakeBackupErr(a, err, t.Path("x.7z")), 1) << err.XLastErrorExtraText();
    EXPECT_EQ(a.SkippedLinks, 1);
    EXPECT_TRUE(test::LogHas("Vynechán odkaz mimo zálohovanou složku: " + t.Path("src/outside.txt")));
    EXPECT_TRUE(test::LogHas("Vynecháno odkazů mimo zálohovanou složku: 1"));
    EXPECT_TRUE(test::LogHas(t.Path("src/pipe.txt")));
    EXPECT_TRUE(test::LogHas(t.Path("src/dangling.txt")));
    EXPECT_EQ(ReadText(t.Path("x.7z")).find("root only"), std::string::npos);

    TArchive r;
    ASSERT_EQ(RestoreBackupErr(r, err, t.Path("x.7z"), t.Path("dest")), 1) << err.XLastErrorExtraText();
    EXPECT_EQ(fs::read_symlink(t.Path("dest/data/inside.txt")), "real.txt");
    EXPECT_EQ(fs::read_symlink(t.Path("dest/top.txt")), "data/real.txt");
    EXPECT_EQ(ReadText(t.Path("dest/top.txt")), "real");
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.Path("dest/outside.txt"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.Path("dest/dangling.txt"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.Path("dest/pipe.txt"))));
}

TEST(SevenZipHostile, RefusedItemIsNamedInTheErrorText) {
    TempTree t;
    t.File("src/p.txt", "payload");
    ASSERT_EQ(Pack(t.Path("evil.7z"), {{t.Path("src/p.txt"), "ok.txt"}, {t.Path("src/p.txt"), "../escaped.txt"}}), 1);
    TArchive r;
    TErr err;
    EXPECT_EQ(RestoreBackupErr(r, err, t.Path("evil.7z"), t.Path("dest")), -1);
    EXPECT_EQ(err.XLastError(), 2);
    const std::string text = err.XLastErrorExtraText();
    EXPECT_NE(text.find("../escaped.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("vede ven z cílové složky"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(t.Path("escaped.txt")));
}

// A changed byte among the last ones of an archive lies in its packed
// header: the header's own CRC refuses it, in a test and an unpacking,
// before any file is written.
TEST(SevenZipHostile, ChangedByteInThePackedHeaderIsRefused) {
    TempTree t;
    t.File("src/a.txt", Noise(5000));
    t.File("src/b.txt", "b");
    ASSERT_EQ(Pack(t.Path("good.7z"), {{t.Path("src/a.txt"), "a.txt"}, {t.Path("src/b.txt"), "sub/b.txt"}}), 1);
    const std::string good = ReadText(t.Path("good.7z"));
    // The packed header ends 33 bytes before the end; its last bytes are
    // the coder's flush, which must be exact too.
    for (size_t back : {34u, 35u, 40u, 45u, 50u}) {
        SCOPED_TRACE(back);
        std::string bad = good;
        bad[bad.size() - back] = static_cast<char>(bad[bad.size() - back] ^ 0x01);
        test::WriteText(t.Path("bad.7z"), bad);
        NoEvents ev;
        SevenZipStatus tested, unpacked;
        EXPECT_EQ(SevenZipReader().Test(t.Path("bad.7z"), ev, tested), 0);
        EXPECT_EQ(tested.errCode, szeCrcError) << tested.detail;
        const std::string dest = t.Path("dest" + std::to_string(back));
        EXPECT_EQ(SevenZipReader().Extract(t.Path("bad.7z"), dest, ev, unpacked), 0);
        EXPECT_EQ(unpacked.errCode, szeCrcError) << unpacked.detail;
        EXPECT_FALSE(fs::exists(dest + "/a.txt"));
    }
    NoEvents ev;
    SevenZipStatus st;
    EXPECT_EQ(SevenZipReader().Test(t.Path("good.7z"), ev, st), 1) << st.detail;
}

// One table of hostile archives through a test and through an unpacking:
// both give the same verdict, so a check never passes a backup that the
// restore then refuses. Nothing is ever written outside the target.
TEST(SevenZipHostile, TestAndUnpackingAgreeOnEveryHostileArchive) {
    TempTree t;
    t.File("payload", "payload");
    struct Item {
        std::string name;
        std::string link;  // "" = a file with the payload
    };
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool sound;
    };
    const std::string longName(300, 'n');
    const std::vector<Case> cases = {
        {"plain files and a link inside", {{"a/b.txt", ""}, {"a/c", "b.txt"}, {"top", "a/b.txt"}}, true},
        {"a name of 255 bytes", {{std::string(255, 'n'), ""}}, true},
        {"a file replaced by a link", {{"f", ""}, {"f", "g"}, {"g", ""}}, true},
        {"dot-dot", {{"../x", ""}}, false},
        {"dot-dot behind a folder", {{"a/../../x", ""}}, false},
        {"backslashes", {{"a\\..\\..\\x", ""}}, false},
        {"absolute", {{"/tmp/x", ""}}, false},
        {"drive letter", {{"C:/x", ""}}, false},
        {"a link to the parent", {{"l", ".."}}, false},
        {"an absolute link", {{"l", "/etc"}}, false},
        {"a file through a link to dot-dot", {{"d/l", ".."}, {"d/l/x", ""}}, false},
        {"a file through a link inside", {{"d/e", ""}, {"d/l", "e"}, {"d/l/x", ""}}, false},
        {"a file below a file", {{"a", ""}, {"a/b", ""}}, false},
        {"a name of 300 bytes", {{longName, ""}}, false},
        {"a folder of 300 bytes", {{longName + "/x", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SevenZipSource> sources;
        for (const Item& item : c.items) sources.push_back({t.Path("payload"), item.name, item.link});
        const std::string archive = t.Path("hostile.7z");
        fs::remove(archive);
        ASSERT_EQ(Pack(archive, sources), 1);
        NoEvents ev;
        SevenZipStatus tested, unpacked;
        const int test = SevenZipReader().Test(archive, ev, tested);
        fs::remove_all(t.Path("box"));
        t.Dir("box/dest");
        const int unpack = SevenZipReader().Extract(archive, t.Path("box/dest"), ev, unpacked);
        EXPECT_EQ(test, c.sound ? 1 : 0) << tested.file << ": " << tested.detail;
        EXPECT_EQ(unpack, test) << unpacked.file << ": " << unpacked.detail;
        if (!c.sound) {
            EXPECT_TRUE(tested.refused && unpacked.refused);
        }
        // Nothing beside the target.
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(t.Path("box"))) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"dest"});
    }
}

}  // namespace
}  // namespace tresorio
