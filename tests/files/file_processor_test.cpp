// The folder walk where both systems behave alike. Links and folders
// nobody may read: posix/file_processor_posix_test.cpp.
#include "files/file_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "framework/folders.h"
#include "platform/path.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

// A relative path with "/" between its parts, whatever the system's delimiter.
std::string Slashed(std::string rel) {
    for (char& c : rel)
        if (c == kPathDelimiter) c = '/';
    return rel;
}

// Records a walk as lines: "> rel/" on entering a folder, "< rel/" on
// leaving it, "rel/name" for each file ("/" between the parts).
struct Recorder {
    // Kept in order of arrival, so that nesting can be checked. The root's relative path is empty,
    // which makes its own lines just "> " and "< ".
    std::vector<std::string> events;
    // Replaces both callbacks of `p`. They hold `this`, so the recorder must not be moved or
    // destroyed while `p` can still walk.
    void Attach(TFileProcessor& p) {
        auto& w = p.FilesProcFile();
        w.OnChangePathObj = [this](TFilesProcFile& s) {
            // One callback serves both ends of a folder; the file name is "." on entering, and
            // anything else means leaving.
            events.push_back((s.FileName() == "." ? "> " : "< ") + Slashed(s.ActualPathRelativeToRoot()));
        };
        p.FileProcObj = [this](TFilesProcFile& s) {
            events.push_back(Slashed(s.ActualPathRelativeToRoot()) + s.FileName());
        };
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e[0] != '>' && e[0] != '<') out.push_back(e);
        // The order of names within a folder is up to the file system, so tests compare a sorted
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The tree holds nine files: five in the root, two in its direct sub-folders and two one level
// deeper. The counts and sizes expected in the tests rest on this, so a file added here changes
// them.
class FileProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.File("a.txt", "12345");
        tree.File("noext", "1");
        tree.File(".hidden", "12");
        tree.File("abc.txt");
        tree.File("abbc.txt");
        tree.File("sub/c.txt", "123");
        tree.File("sub/deeper/d.txt");
        tree.File("sub/.hid/e.txt");
        tree.File("other/f.txt");
        // A leading dot hides a name only by Unix convention, so the hidden state is also
        // requested explicitly for systems that keep it as an attribute.
        tree.Hidden(".hidden");
        tree.Hidden("sub/.hid");
    }
    TempTree tree;
};

TEST_F(FileProcessorTest, FolderFilesComeBeforeItsSubFolders) {
    TFileProcessor p;
    Recorder r;
    r.Attach(p);
    p.FileProcessorOpts = fpoProcessSubItems;
    p.FilesProcFile().SetPathAndMask(tree.Root(), "*.*");
    EXPECT_TRUE(p.ProcessFiles());

    EXPECT_EQ(r.Files(), (std::vector<std::string>{".hidden", "a.txt", "abbc.txt", "abc.txt", "noext", "other/f.txt",
                                                   "sub/.hid/e.txt", "sub/c.txt", "sub/deeper/d.txt"}));
    // Every file lies between the enter and the leave of its own folder, and
    // no folder is entered before all files of its parent are handed over.
    std::vector<std::string> open;
    // Runs in step with `open`: for each folder still open it tells whether one of its sub-folders
    // has been entered. Both are pushed and popped together.
    std::vector<bool> subEntered;
    for (const auto& e : r.events) {
        if (e.rfind("> ", 0) == 0) {
            // The mark goes on the parent, so it has to be set before the new folder is pushed.
            if (!subEntered.empty()) subEntered.back() = true;
            open.push_back(e.substr(2));
            subEntered.push_back(false);
        } else if (e.rfind("< ", 0) == 0) {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(open.back(), e.substr(2));
            open.pop_back();
            subEntered.pop_back();
        } else {
            ASSERT_FALSE(open.empty());
            // For a root file rfind finds no "/", and npos + 1 wraps to 0. The folder is then "",
            // which is what the root's enter line left on the stack.
            std::string folder = e.substr(0, e.rfind('/') + 1);
            EXPECT_EQ(folder, open.back()) << e;
            EXPECT_FALSE(subEntered.back()) << e << " came after a sub-folder";
        }
    }
    EXPECT_TRUE(open.empty());
    // Both counters advance once per file; entering and leaving folders does not count.
    EXPECT_EQ(p.FilesProcFile().PosPB(), 9);
    EXPECT_EQ(p.FilesProcFile().ProcessCallCounter(), 9);
}

TEST_F(FileProcessorTest, MaskWithoutStarNeedsTheSameLength) {
    TFileProcessor p;
    Recorder r;
    r.Attach(p);
    // "?" takes exactly one character, so "abbc.txt" is one too long and only "abc.txt" fits.
    p.FilesProcFile().SetPathAndMask(tree.Root(), "a?c.txt");
    p.ProcessFiles();
    EXPECT_EQ(r.Files(), (std::vector<std::string>{"abc.txt"}));
}

TEST_F(FileProcessorTest, DepthLimit) {
    struct Case {
        int limit;  // -1 = not set
        size_t files;
    } cases[] = {{0, 5}, {1, 7}, {-1, 9}};
    // Limit 0 gives the 5 root files, limit 1 adds sub/c.txt and other/f.txt, and no limit adds
    // the two files on level 2.
    for (const auto& c : cases) {
        TFileProcessor p;
        Recorder r;
        r.Attach(p);
        p.FileProcessorOpts = fpoProcessSubItems;
        if (c.limit >= 0) p.FilesProcFile().MaxSubLevel().SetData(c.limit);
        p.FilesProcFile().SetPathAndMask(tree.Root(), "*.*");
        p.ProcessFiles();
        EXPECT_EQ(r.Files().size(), c.files) << "limit " << c.limit;
    }
}

TEST_F(FileProcessorTest, MissingRootGivesOnlyEnterAndLeave) {
    TFileProcessor p;
    Recorder r;
    r.Attach(p);
    p.FileProcessorOpts = fpoProcessSubItems;
    p.FilesProcFile().SetPathAndMask(tree.Path("nosuch"), "*.*");
    // A missing root is not an error for the walk: it returns true and still reports the root
    // folder once in each direction.
    EXPECT_TRUE(p.ProcessFiles());
    EXPECT_EQ(r.events, (std::vector<std::string>{"> ", "< "}));
}

TEST_F(FileProcessorTest, StopEndsTheWholeWalkAtOnce) {
    TFileProcessor p;
    Recorder r;
    r.Attach(p);
    p.FileProcessorOpts = fpoProcessSubItems;
    auto& w = p.FilesProcFile();
    w.SetPathAndMask(tree.Path("sub"), "*.*");
    std::string root = w.ActualSearchPath();
    int calls = 0;
    // This replaces the recorder's file callback, so `events` holds folder lines only from here
    // on.
    p.FileProcObj = [&](TFilesProcFile& s) {
        ++calls;
        if (s.CurrentLevel() > 0) s.StopProcessingResultFalse();
    };
    EXPECT_FALSE(p.ProcessFiles());
    EXPECT_EQ(calls, 2);  // sub/c.txt, then the first file of a sub-folder
    EXPECT_EQ(r.events.back().substr(0, 2), "> ") << "no leave notification after a stop";
    // Although the stop came inside a sub-folder, the path is back at the root, so the object does
    // not keep pointing at the place where it stopped.
    EXPECT_EQ(w.ActualSearchPath(), root);
}

TEST_F(FileProcessorTest, ReuseWithoutClearKeepsCounting) {
    TFileProcessor p;
    auto& w = p.FilesProcFile();
    w.SetPathAndMask(tree.Path("sub"), "*.*");
    p.ProcessFiles();
    // Without recursion only sub/c.txt with its 3 bytes is found. Each further walk adds to the
    // totals, giving 2 files and 6 bytes, until Clear() is called.
    EXPECT_EQ(w.PosPB(), 1);
    EXPECT_EQ(w.ProcessedFilesSize(), 3);
    p.ProcessFiles();
    EXPECT_EQ(w.PosPB(), 2);
    EXPECT_EQ(w.ProcessedFilesSize(), 6);
    w.Clear();
    EXPECT_EQ(w.PosPB(), 0);
    // After Clear() the size is -1 and not 0. The first walk nevertheless ended at 3, so the -1
    // does not enter the sum.
    EXPECT_EQ(w.ProcessedFilesSize(), -1);
    EXPECT_EQ(w.SearchMask(), "");
}

TEST_F(FileProcessorTest, NamesOnlyWalkSkipsDetailsUnlessAFilterNeedsThem) {
    tree.File("ro.txt");
    ASSERT_TRUE(FsSetReadOnly(tree.Path("ro.txt"), true));
    // The cast gives both values the type int, since a braced list in a range-for needs a single
    // element type.
    for (int exclude : {static_cast<int>(waDirectory), waDirectory | waReadOnly}) {
        TFileProcessor p;
        auto& w = p.FilesProcFile();
        w.SetPathAndMask(tree.Root(), "*.txt");
        w.FilesProcFileOpts = fpfoNoFileDetails;
        w.ExcludeAttrib = exclude;
        std::vector<std::string> names;
        p.FileProcObj = [&](TFilesProcFile& s) {
            names.push_back(s.FileName());
            // A negative size means it was not read. Excluding read-only files needs the details,
            // so in the second round the size is known despite fpfoNoFileDetails.
            EXPECT_EQ(s.ActualFileSize() < 0, exclude == waDirectory) << s.FileName();
            EXPECT_GT(s.ActualFileDateTime(), 0);  // still readable on demand
        };
        p.ProcessFiles();
        // Four .txt files lie in the root; the second round loses ro.txt.
        EXPECT_EQ(names.size(), exclude == waDirectory ? 4u : 3u);
    }
}

TEST_F(FileProcessorTest, AttributeFilters) {
    tree.File("ro.txt");
    ASSERT_TRUE(FsSetReadOnly(tree.Path("ro.txt"), true));
    struct Case {
        int exclude, hasOneOf;
        std::vector<std::string> files;
    } cases[] = {
        {waDirectory, waReadOnly, {"ro.txt"}},
        {waDirectory | waHidden, waAnyAttrib, {"a.txt", "abbc.txt", "abc.txt", "noext", "ro.txt"}},
        {waDirectory | waReadOnly, waHidden, {".hidden"}},
        {0, waDirectory, {"other", "sub"}},  // folders are handed over only when asked for
    };
    for (const auto& c : cases) {
        TFileProcessor p;
        Recorder r;
        r.Attach(p);
        p.FilesProcFile().SetPathAndMask(tree.Root(), "*.*");
        p.FilesProcFile().ExcludeAttrib = c.exclude;
        // Both conditions must hold: no excluded attribute, and at least one from this mask. In
        // the last row nothing is excluded and a folder is required, so folder names arrive
        // through the file callback.
        p.FilesProcFile().HasOneOfAttrib = c.hasOneOf;
        p.ProcessFiles();
        EXPECT_EQ(r.Files(), c.files) << c.exclude << "/" << c.hasOneOf;
    }
}

TEST_F(FileProcessorTest, DateFilter) {
    namespace fs = std::filesystem;
    auto now = fs::file_time_type::clock::now();
    // a.txt is moved 400 days back while noext keeps the time SetUp gave it, so a limit 30 days
    // ago falls between the two.
    fs::last_write_time(test::Utf8Path(tree.Path("a.txt")), now - std::chrono::hours(24 * 400));
    double nowDays = 0;
    {
        TFileProcessor p;
        p.FilesProcFile().SetPathAndMask(tree.Path("noext"));
        // The reference time is read through the walk itself, so the limits below are in the same
        // unit, days, and on the same scale as the dates they are compared with.
        p.FileProcObj = [&](TFilesProcFile& s) { nowDays = s.ActualFileDateTime(); };
        p.ProcessFiles();
    }
    ASSERT_GT(nowDays, 40000);  // a date in this century
    struct Case {
        double newer, older;
        bool aTxtListed, noextListed;
    } cases[] = {
        {nowDays - 30, 0, false, true},
        {0, nowDays - 30, true, false},
        {nowDays - 500, nowDays + 1, true, true},
    };
    // A limit of 0 means none. The third row sets both, from 500 days ago to tomorrow, and both
    // files lie inside.
    for (const auto& c : cases) {
        TFileProcessor p;
        Recorder r;
        r.Attach(p);
        p.FilesProcFile().SetPathAndMask(tree.Root(), "*.*");
        p.FilesProcFile().NewerThanOnly = c.newer;
        p.FilesProcFile().OlderThanOnly = c.older;
        p.ProcessFiles();
        auto files = r.Files();
        EXPECT_EQ(std::count(files.begin(), files.end(), "a.txt") == 1, c.aTxtListed);
        EXPECT_EQ(std::count(files.begin(), files.end(), "noext") == 1, c.noextListed);
    }
}

TEST_F(FileProcessorTest, CallbackExceptionPassesThroughWithStateRestored) {
    TFileProcessor p;
    p.FileProcessorOpts = fpoProcessSubItems;
    auto& w = p.FilesProcFile();
    w.SetPathAndMask(tree.Path("sub"), "*.*");
    const std::string root = w.ActualSearchPath();
    // Throwing only below the root makes sure the walk has already changed its path and level,
    // which the checks after it expect to be restored.
    p.FileProcObj = [](TFilesProcFile& s) {
        if (s.CurrentLevel() > 0) throw std::runtime_error("boom");
    };
    EXPECT_THROW(p.ProcessFiles(), std::runtime_error);
    EXPECT_EQ(w.ActualSearchPath(), root);
    EXPECT_EQ(w.CurrentLevel(), 0);
}

TEST_F(FileProcessorTest, FilesAndFoldersVanishingDuringTheWalk) {
    tree.File("many/1.txt");
    tree.File("many/2.txt");
    tree.File("many/3.txt");
    tree.File("many/gone/x.txt");
    tree.File("many/stays/y.txt");
    TFileProcessor p;
    Recorder r;
    r.Attach(p);
    p.FileProcessorOpts = fpoProcessSubItems;
    p.FilesProcFile().SetPathAndMask(tree.Path("many"), "*.*");
    // Copies the recorder's callback before it is replaced, so the new one can still record.
    // Attach() must therefore have run already.
    auto record = p.FileProcObj;
    bool removed = false;
    p.FileProcObj = [&](TFilesProcFile& s) {
        record(s);
        if (removed) return;
        removed = true;
        // After the first file: the folder's other files and a sub-folder
        // that was already listed disappear.
        for (const char* n : {"1.txt", "2.txt", "3.txt"})
            if (s.FileName() != n) std::filesystem::remove(tree.Path(std::string("many/") + n));
        std::filesystem::remove_all(tree.Path("many/gone"));
    };
    EXPECT_TRUE(p.ProcessFiles());
    auto files = r.Files();
    // What remains is the file handed over first and stays/y.txt. Digits sort before letters, so
    // the latter is at index 1 whichever file came first.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "stays/y.txt");
}

TEST(FilesProcFile, SetPathAndMask) {
    TempTree tree;
    tree.Dir("log");
    TFilesProcFile w;
    // The "." is dropped and the backslash is accepted on each system, so the root becomes the log
    // folder with a final delimiter.
    w.SetPathAndMask(tree.Path("."), "log\\*.txt");  // a folder inside the mask joins the root
    const std::string log = tree.Path("log") + kPathDelimiter;
    EXPECT_EQ(w.RootOfSearchPath(), log);
    EXPECT_EQ(w.ActualSearchPath(), log);
    EXPECT_EQ(w.SearchMask(), "*.txt");

    // The ".." is folded away in the text of the path, and an empty mask becomes "*.*".
    w.SetPathAndMask(tree.Root() + "log/../", "");
    EXPECT_EQ(w.ActualSearchPath(), tree.Root());
    EXPECT_EQ(w.SearchMask(), "*.*");

    w.SetPathAndMask("", "x.txt");  // an empty root is the program folder
    EXPECT_EQ(w.RootOfSearchPath(), ProgramDir());

    // %APPDIR% brings its own final delimiter, which is why "sub" follows it directly.
    w.SetPathAndMask("%APPDIR%sub", "*.txt");  // path macros in the root are expanded
    EXPECT_EQ(w.RootOfSearchPath(), ProgramDir() + "sub" + kPathDelimiter);

    w.SetPathAndMask(tree.Path("log"));  // one text naming a folder: all of it
    EXPECT_EQ(w.ActualSearchPath(), log);
    EXPECT_EQ(w.SearchMask(), "*.*");
}

}  // namespace
}  // namespace tresorio
