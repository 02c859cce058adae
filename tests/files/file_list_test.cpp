/*
 * Checks how include and exclude entries, filters and options under a root folder become a list of
 * file paths. Most tests walk one fixed tree that the fixture builds anew: they set up a
 * TFileList, run PrepareFileList or PrepareFileListEasy and compare the result, usually as sorted
 * names relative to the tree. Expected names pass through Here() wherever a file system that
 * ignores case would hold fewer files. Other tests cover order, templates, progress calls and
 * early ends, with a fake clock where time matters. The last ones call the filter and path
 * functions directly, without a walk.
 */
#include "files/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "framework/app_closing.h"
#include "framework/name_mask.h"
#include "platform/civil_date.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;
using Names = std::vector<std::string>;

// The installation-like tree every case walks.
class FileListTest : public ::testing::Test {
protected:
    // Builds the tree. On a file system that ignores case "readme.txt" is left out, as writing it
    // would hit README.TXT. The modes come last: once "ro" is 0555, an ordinary user can create no
    // file in it.
    void SetUp() override {
        for (const char* f : {"a.txt", "noext", ".hidden", "README.TXT", "readme.txt", "config.xml", "config.xmlx",
                              "unins000.dat", "unins000.exe", "unins0001.exe", "uninstall.txt", "a.log.log", "x.log",
                              "log/l.log", "log/l.txt", "log/deep/z.log", "backup/b.FDBBAK", "sub/c.txt",
                              "sub/CONFIG.XML", "sub/log/s.log", "sub/log/s.txt", "sub/.hid/e.txt", "ro/r.txt"})
            if (!Here({f}).empty()) tree.File(f);
        tree.Mode("ro/r.txt", 0444);
        tree.Mode("ro", 0555);
    }

    // `names` less those the file system cannot hold beside the others: where
    // it ignores case, "readme.txt" is "README.TXT".
    static Names Here(Names names) {
        // README.TXT and readme.txt are the only pair that clashes within one folder; config.xml
        // and sub/CONFIG.XML lie apart. Another such pair in the tree would need its own line
        // here.
        if (!DirNamesCaseSensitive()) names.erase(std::remove(names.begin(), names.end(), "readme.txt"), names.end());
        return names;
    }

    // The result as names relative to the tree ("/" between folders), sorted.
    Names Relative(const Names& full) const {
        // Cuts off the root, which ends with a delimiter, so "<root>sub/c.txt" becomes
        // "sub/c.txt". A path outside the tree is reported by the check, and one shorter than the
        // root makes substr throw.
        Names out;
        for (const auto& f : full) {
            EXPECT_EQ(f.rfind(tree.Root(), 0), 0u) << f;
            std::string rel = f.substr(tree.Root().size());
            std::replace(rel.begin(), rel.end(), kPathDelimiter, '/');
            out.push_back(rel);
        }
        // The sort goes by bytes, capitals before small letters. Expected lists written out by
        // hand must follow it: "sub/CONFIG.XML" stands before "sub/c.txt".
        std::sort(out.begin(), out.end());
        return out;
    }

    static Names Sorted(Names n) {
        std::sort(n.begin(), n.end());
        return n;
    }

    // Lets a case say what is absent instead of listing what stays. Names are compared exactly,
    // and one in `drop` that is not in `all` has no effect.
    static Names Without(Names all, const Names& drop) {
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const std::string& n) { return std::count(drop.begin(), drop.end(), n) > 0; }),
                  all.end());
        return Sorted(all);
    }

    // Not in byte order: '.' sorts before '1', so unins000.dat belongs before unins0001.exe. Cases
    // therefore use it through Sorted or Without.
    const Names kRootFiles = {".hidden", "README.TXT", "a.log.log", "a.txt", "config.xml", "config.xmlx", "noext",
                              "readme.txt", "unins0001.exe", "unins000.dat", "unins000.exe", "uninstall.txt", "x.log"};
    // Must be kept in step with the files made in SetUp. A file added only there would fail each
    // case that expects the whole tree.
    Names AllFiles() const {
        Names all = kRootFiles;
        for (const char* f : {"log/l.log", "log/l.txt", "log/deep/z.log", "backup/b.FDBBAK", "sub/c.txt",
                              "sub/CONFIG.XML", "sub/log/s.log", "sub/log/s.txt", "sub/.hid/e.txt", "ro/r.txt"})
            all.push_back(f);
        return Sorted(Here(all));
    }

    TempTree tree;
};

TEST_F(FileListTest, EntriesFiltersAndExclusions) {
    // An entry with a folder is tied to the root, while a bare mask works in each folder. So
    // log/l.txt falls to ".\log\*.*", but sub/log/s.txt stays, and sub/log/s.log falls to "*.log".
    const std::string kBackupExclusions = "*.log;*.sql;*.err;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK;";
    struct Case {
        const char* what;
        std::string include, exclude;
        bool recurse;
        std::string skip, only, root;  // root relative to the tree
        Names expected;
    };
    // Written without a trailing delimiter, so the entry has to be recognised as a folder and not
    // as a mask.
    const std::string abs = tree.Path("sub");
    // The include entries alone bring files in; exclusions and filters only take away, so a case
    // with no include gives nothing. The results hold one line per file even when two entries find
    // it.
    const Case cases[] = {
        {"everything, hidden files and folders included", "*.*", "", true, "", "", "", AllFiles()},
        {"without recursion only the root", "*.*", "", false, "", "", "", Sorted(kRootFiles)},
        {"\"*\" is every name too", "*", "", false, "", "", "", Sorted(kRootFiles)},
        {"no include entry, no result", "", "*.log", true, "", "", "", {}},
        {"an entry of blanks is nothing", "   ", "", true, "", "", "", {}},
        {"*.log excluded in every folder", "*.*", "*.log", true, "", "", "",
         Without(AllFiles(), {"a.log.log", "x.log", "log/l.log", "log/deep/z.log", "sub/log/s.log"})},
        {"the backup's default exclusions", "*.*", kBackupExclusions, true, "", "", "",
         Without(AllFiles(), {"a.log.log", "x.log", "log/l.log", "log/deep/z.log", "sub/log/s.log", "log/l.txt",
                              "backup/b.FDBBAK"})},
        {"a name without wildcards, any case, below too", "config.xml", "", true, "", "", "",
         {"config.xml", "sub/CONFIG.XML"}},
        {"? is exactly one character", "config.xm?", "", false, "", "", "", {"config.xml"}},
        {"a folder inside the entry, either delimiter", "log\\*.txt;./ro/*.*", "", true, "", "", "",
         {"log/l.txt", "ro/r.txt"}},
        {"skip filter with wildcards", "*.*", "", false, "unins*.dat;unins00?.exe", "", "",
         Without(kRootFiles, {"unins000.dat", "unins000.exe"})},
        {"skip filter without wildcards matches anywhere", "*.*", "", true, "\\log\\", "", "",
         Without(AllFiles(), {"log/l.log", "log/l.txt", "log/deep/z.log", "sub/log/s.log", "sub/log/s.txt"})},
        {"only filter", "*.*", "", false, "", "*.txt", "", {"README.TXT", "a.txt", "readme.txt", "uninstall.txt"}},
        {"names differing in case are both kept", "readme.txt", "", false, "", "", "", {"README.TXT", "readme.txt"}},
        {"an exclusion walks with the mask's case rule", "*.*", "readme.txt", false, "", "", "",
         Without(kRootFiles, {"README.TXT", "readme.txt"})},
        {"a second include adds no duplicates", "*.*;*.txt", "", false, "", "", "", Sorted(kRootFiles)},
        {"excluding what is not there changes nothing", "*.txt", "*.xml", false, "", "", "",
         {"README.TXT", "a.txt", "readme.txt", "uninstall.txt"}},
        {"one exclusion removes a name found twice", "a.txt;*.txt", "a.txt", false, "", "", "",
         {"README.TXT", "readme.txt", "uninstall.txt"}},
        {"an absolute folder without wildcards is all its files", abs, "", false, "", "", "",
         {"sub/CONFIG.XML", "sub/c.txt"}},
        {"..\\ climbs out of the root", "..\\ro\\*.*", "", false, "", "", "sub", {"ro/r.txt"}},
        {"a root that does not exist", "*.*", "", true, "", "", "nosuch", {}},
    };
    for (const auto& c : cases) {
        TFileList list;
        list.RootDir = c.root.empty() ? tree.Root() : tree.Path(c.root);
        list.IncludeList() = SplitMaskText(c.include, true);
        list.ExcludeList() = SplitMaskText(c.exclude, true);
        list.ContainSkipList() = SplitMaskText(c.skip, false);
        list.ContainOnlyList() = SplitMaskText(c.only, false);
        if (c.recurse) list.PrepareOpts = pflRecurseDir;
        // True in each case, even for a root that does not exist or an empty include list. An
        // empty result is not a failure.
        EXPECT_TRUE(list.PrepareFileList());
        EXPECT_EQ(Relative(list.FileList()), Here(c.expected)) << c.what;
    }
}

TEST_F(FileListTest, OrderIsEntryByEntryAndFilesBeforeSubFolders) {
    TFileList list;
    list.RootDir = tree.Root();
    list.IncludeList() = {"*.txt", "*.*"};
    list.PrepareOpts = pflRecurseDir;
    std::vector<std::string> result;
    // With a target given, the result goes there and the object's own list stays empty.
    ASSERT_TRUE(list.PrepareFileList(&result));
    EXPECT_TRUE(list.FileList().empty()) << "the linked list receives the result";
    Names rel;
    for (const auto& f : result) {
        rel.push_back(f.substr(tree.Root().size()));
        std::replace(rel.back().begin(), rel.back().end(), kPathDelimiter, '/');
    }
    // The second entry finds the .txt files again. Equal sizes show that they were not added
    // twice.
    ASSERT_EQ(rel.size(), AllFiles().size());
    // The first entry's .txt files come first, root files before sub-folder files.
    size_t firstOther = 0;
    while (firstOther < rel.size() && EndsText(".txt", rel[firstOther])) ++firstOther;
    // a, README, readme, uninstall, log/l, sub/c, sub/log/s, sub/.hid/e, ro/r
    EXPECT_EQ(firstOther, Here({"readme.txt"}).size() + 8u);
    // Comparing neighbours is enough: if a root file stood anywhere behind a sub-folder file, some
    // pair would show the change from one to the other.
    for (size_t i = 0; i + 1 < firstOther; ++i) {
        bool inRoot = rel[i].find('/') == std::string::npos;
        bool nextInRoot = rel[i + 1].find('/') == std::string::npos;
        EXPECT_FALSE(!inRoot && nextInRoot) << rel[i] << " before " << rel[i + 1];
    }
}

TEST_F(FileListTest, DontClearListAddsWithoutDuplicates) {
    TFileList list;
    list.RootDir = tree.Root();
    std::vector<std::string> result = {"/earlier/line"};
    list.PrepareOpts = pflDontClearList;
    ASSERT_TRUE(list.PrepareFileListEasy("*.txt", &result));
    // Finds the same files as "*.txt", so it must add nothing.
    ASSERT_TRUE(list.PrepareFileListEasy("*.t?t", &result));
    ASSERT_TRUE(list.PrepareFileListEasy("noext", &result));
    // One earlier line, the .txt files of the root and "noext": 1 + 4 + 1 = 6, or 5 where the file
    // system ignores case.
    EXPECT_EQ(result.size(), 1u + Here({"README.TXT", "a.txt", "readme.txt", "uninstall.txt"}).size() + 1u);
    EXPECT_EQ(result.front(), "/earlier/line");
    EXPECT_EQ(result.back(), tree.Root() + "noext");

    // Without the option the target is emptied first.
    list.PrepareOpts = 0;
    ASSERT_TRUE(list.PrepareFileListEasy("noext", &result));
    EXPECT_EQ(result, (Names{tree.Root() + "noext"}));
}

TEST_F(FileListTest, EmptyRootIsTheCurrentFolder) {
    // The current folder belongs to the whole process. It is put back before the first check,
    // because a failing ASSERT leaves the test at once and later tests would run inside the tree.
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(tree.Path("sub"));
    TFileList list;
    list.IncludeList() = {"*.txt"};
    bool ok = list.PrepareFileList();
    std::filesystem::current_path(saved);
    ASSERT_TRUE(ok);
    // Relative() demands the tree's root in front, so this also shows that an empty root yields
    // full paths.
    EXPECT_EQ(Relative(list.FileList()), (Names{"sub/c.txt"}));
}

TEST_F(FileListTest, DepthLimit) {
    TFileList list;
    list.RootDir = tree.Root();
    list.IncludeList() = {"*.txt"};
    list.PrepareOpts = pflRecurseDir;
    // Level 1 is the folders directly below the root. log/l.txt is found, while sub/log/s.txt and
    // sub/.hid/e.txt, one level deeper, are not.
    list.MaxSubLevel().SetData(1);
    ASSERT_TRUE(list.PrepareFileList());
    EXPECT_EQ(Relative(list.FileList()),
              Here({"README.TXT", "a.txt", "log/l.txt", "readme.txt", "ro/r.txt", "sub/c.txt", "uninstall.txt"}));
}

TEST_F(FileListTest, ReadOnlyFilesCanBeExcludedByAttribute) {
    TFileList list;
    list.RootDir = tree.Path("ro");
    // r.txt is the only file in "ro" and has mode 0444, so nothing is left, and the preparation
    // still returns true.
    list.ExcludeAttrib = waDirectory | waReadOnly;
    ASSERT_TRUE(list.PrepareFileListEasy("*.*"));
    EXPECT_TRUE(list.FileList().empty());
}

TEST_F(FileListTest, TemplateLines) {
    tree.File("t/data.bin", "123456");
    // The time is given in milliseconds, the value below in seconds.
    ASSERT_TRUE(FsSetFileTime(tree.Path("t/data.bin"), 1700000000000LL));
    time_t t = 1700000000;
    struct tm lt {};
    LocalTimeOf(t, lt);
    char expectedDate[32];
    // The three zeros are literal text for the milliseconds, which are zero in the time set above.
    // The rest is local time, so the expected string is computed and not written out.
    strftime(expectedDate, sizeof expectedDate, "%Y%m%d%H%M%S000", &lt);

    TFileList list;
    list.RootDir = tree.Path("t");
    // The placeholders are written in mixed case on purpose, and %OTHER% is unknown and must stay
    // as it is. %FILEPATH% is the folder with its delimiter, without the file name.
    list.FileTemplate = "%FileNameNoPath%|%FILEEXT%|%FILESIZE%|%FILESIZESTR%|%FILEPATH%|%FILEDATEDB%|%OTHER%";
    ASSERT_TRUE(list.PrepareFileListEasy("*.*"));
    ASSERT_EQ(list.FileList().size(), 1u);
    EXPECT_EQ(list.FileList()[0], "data.bin|.bin|6|[FSZ:6]|" + tree.Path("t/") + "|" + expectedDate + "|%OTHER%");
}

TEST(FileListTemplate, ValuesAreNotExpandedTwice) {
    TFileList list;
    // Names match in any case, so %b% takes the value of "B". In "%%A%" the first percent sign
    // stays and %A% becomes "%B%", which is left alone although B has a value too: the result is
    // "%%B%".
    std::string line = "%A%-%b%-%%A%";
    list.ApplyTemplate(line, {{"a", "%B%"}, {"B", "2"}});
    EXPECT_EQ(line, "%B%-2-%%B%");
}

TEST_F(FileListTest, ProgressAtMostEvery250ms) {
    test::ScopedFakeClock clock;
    TFileList list;
    list.RootDir = tree.Root();
    list.PrepareOpts = pflRecurseDir;
    list.IncludeList() = {"*.*"};
    std::vector<std::string> progress, display;
    list.OnProgress = [&](Sender, int pos, int max, const std::string& text, TProgressAbort abort) {
        // The total is not known while the walk is running, so max is -1.
        EXPECT_EQ(max, -1);
        EXPECT_EQ(abort, paNoChange);
        EXPECT_GE(pos, 1);
        progress.push_back(text);
        return true;
    };
    list.OnDisplayFile = [&](const std::string& text) { display.push_back(text); };
    ASSERT_TRUE(list.PrepareFileList());
    ASSERT_EQ(progress.size(), 1u) << "the clock did not move: one report";
    EXPECT_EQ(progress[0].rfind("Příprava " + tree.Root(), 0), 0u) << progress[0];
    // Both callbacks are held back by the same interval and receive the same text.
    EXPECT_EQ(display, progress);

    // 251 ms between files: every file is reported.
    progress.clear();
    // Moves past the interval before the run, so that the first file is due as well.
    clock.clock.Advance(251);
    // Each report moves the clock itself, so the next file is due again: 251 ms is just over the
    // limit.
    list.OnDisplayFile = [&](const std::string&) { clock.clock.Advance(251); };
    ASSERT_TRUE(list.PrepareFileList());
    EXPECT_EQ(progress.size(), AllFiles().size());
}

TEST_F(FileListTest, StopAnswerOrClosingEndsThePreparation) {
    test::ScopedFakeClock clock;
    TFileList list;
    list.RootDir = tree.Root();
    list.PrepareOpts = pflRecurseDir;
    list.IncludeList() = {"*.*"};
    // The first file is reported at once, so this stops the walk there.
    list.OnProgress = [&](Sender, int, int, const std::string&, TProgressAbort) { return false; };
    EXPECT_FALSE(list.PrepareFileList());
    EXPECT_TRUE(list.PrepareStopped());
    // The file being reported is already in the list when the stop is answered, and it stays.
    EXPECT_EQ(list.FileList().size(), 1u);

    // With no progress callback left, only the cancel source can end the next run.
    list.OnProgress = nullptr;
    TCancelSource cancel;  // the job's own
    list.Cancel = &cancel;
    cancel.RequestClosing();
    EXPECT_FALSE(list.PrepareFileList());
}

TEST_F(FileListTest, CallbackExceptionDoesNotLeave) {
    TFileList list;
    list.RootDir = tree.Root();
    list.IncludeList() = {"*.*"};
    list.OnDisplayFile = [](const std::string&) { throw std::runtime_error("display gone"); };
    // The exception is turned into the result false. PrepareStopped is what tells a failure from a
    // stop by the user.
    EXPECT_FALSE(list.PrepareFileList());
    EXPECT_FALSE(list.PrepareStopped()) << "a failure, not a stop";
}

TEST(FileListFilters, CheckContainLists) {
    struct Case {
        const char* only;
        const char* skip;
        const char* name;
        bool passes;
    } cases[] = {
        {"", "", "/k/anything", true},
        {"", "unins*.dat;unins00?.exe", "C:\\Korvi\\unins000.dat", false},
        {"", "unins*.dat;unins00?.exe", "/k/unins000.exe", false},
        {"", "unins*.dat;unins00?.exe", "/k/uninstall.txt", true},
        {"", "unins*.dat;unins00?.exe", "/k/unins0001.exe", true},
        {"", "\\backup\\", "/k/BACKUP/x.txt", false},
        {"", "\\backup\\", "/k/backups/x.txt", true},
        {"*.txt;*.xml", "", "/k/a.TXT", true},
        {"*.txt;*.xml", "", "/k/a.log", false},
        {"*.txt", "a.*", "/k/a.txt", false},
    };
    // The names are plain text and need no files. A skip entry without wildcards matches inside
    // the path, in any case and with either delimiter: "\backup\" hits "/k/BACKUP/x.txt" but not
    // "/k/backups/x.txt", where an "s" precedes the delimiter. When both filters match, skip wins,
    // as the last row shows.
    for (const auto& c : cases) {
        TFileList list;
        list.ContainOnlyList() = SplitMaskText(c.only, false);
        list.ContainSkipList() = SplitMaskText(c.skip, false);
        EXPECT_EQ(list.CheckContainLists(c.name), c.passes) << c.only << " / " << c.skip << " / " << c.name;
    }
}

TEST(FileListPaths, SplitAndResolve) {
    TempTree tree;
    // The folders have to exist, because some entries name a folder without a trailing delimiter
    // and can only be told from a file mask by looking at the disk.
    tree.Dir("root/log");
    tree.Dir("elsewhere");
    const std::string root = tree.Path("root/");
    const std::string log = tree.Path("root/log/"), elsewhere = tree.Path("elsewhere/");
    struct Case {
        std::string entry;
        std::string folder;  // resolved against the root
        std::string mask;
    } cases[] = {
        {"*.log", root, "*.log"},
        {".\\log\\*.*", log, "*.*"},
        {"log\\*.txt", log, "*.txt"},
        {"log/", log, "*.*"},  // not a folder as written (relative to the current folder)
        {"../elsewhere/*.dat", elsewhere, "*.dat"},
        {tree.Root() + "elsewhere", elsewhere, "*.*"},
        {tree.Root() + "elsewhere\\\\x.*", elsewhere, "x.*"},
        {"/no/such/dir/", SlashesToNative("/no/such/dir/"), "*.*"},
        {"config.xml", root, "config.xml"},
    };
    for (const auto& c : cases) {
        std::string folder, mask;
        SplitPathMask(c.entry, folder, mask);
        EXPECT_EQ(ResolveFolder(folder, root), c.folder) << c.entry;
        EXPECT_EQ(mask, c.mask) << c.entry;
    }
    // Filled beforehand, so the empty entry has to clear both outputs and not merely leave them
    // alone.
    std::string folder = "x", mask = "y";
    SplitPathMask("", folder, mask);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(mask, "");
}

}  // namespace
}  // namespace tresorio
