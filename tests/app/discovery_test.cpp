// Installation discovery over an in-memory registry, installations in temp
// folders with PE files linked by the mingw binutils, and a scripted folder dialog.
#include "app/discovery.h"

#include <gtest/gtest.h>

#include "app/korvi_tresorio.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/win_messages.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/memory_registry.h"
#include "support/pe_fixtures.h"
#include "support/recording_view.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Answers the folder dialog from a script and records what it was asked.
class FolderDialogs : public TQVWinMessages {
public:
    // Lives in the fixture, because the dialogs object itself is handed over at registration.
    // Tests set the answer and read the requests here.
    struct Shared {
        std::vector<TFolderDialogRequest> asked;
        std::string answer;  // "" = cancel
    };
    // Only a reference is kept, so the dialogs must be unregistered before the fixture's members
    // are destroyed; TearDown does that.
    explicit FolderDialogs(Shared& shared) : fShared(shared) {}
    bool ShowMessageBox(const TMessageBoxData&) override { return true; }
    // The request is recorded even when the answer is a cancel. An empty answer leaves the chosen
    // folder empty and returns false.
    bool ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen) override {
        fShared.asked.push_back(request);
        chosen = fShared.answer;
        return !chosen.empty();
    }

private:
    Shared& fShared;
};

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TFolderSetup setup;
        // Makes "cwd" the current folder of the program, the one discovery falls back to when the
        // folder dialog is cancelled.
        setup.CallDir = tree.Path("cwd");
        tree.Dir("cwd");
        InitStandardFolders(setup);
        RegisterWinMessages(std::make_unique<FolderDialogs>(dialogs), kAllDialogKinds);
    }
    void TearDown() override {
        UnregisterWinMessages();
        ResetStandardFolders();
    }
    // Stores the text exactly as given, so a test can pass a location with or without a last
    // delimiter, a blank one, or the path of a plain file.
    void SetInstallLocation(const std::string& location) {
        reg.registry.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey, "InstallLocation", location);
    }
    // An installation folder with a korvi.ini of `iniText`.
    std::string Install(const std::string& rel, const std::string& iniText = "[Korvi]\n") {
        // A second call for the same folder replaces its ini file, which the data folder cases
        // rely on. The result ends with a delimiter, the form in which discovery reports the
        // program folder.
        tree.File(rel + "/korvi.ini", iniText);
        return tree.Path(rel) + kPathDelimiter;
    }

    test::TempTree tree;
    test::ScopedMemoryRegistry reg;
    FolderDialogs::Shared dialogs;
    test::RecordingView view;
    TKorviTresorio presenter{view};
};

TEST_F(DiscoveryTest, DataFolderForms) {
    // Writes the little-endian mark and then each character followed by a zero byte, so "D"
    // becomes 44 00. This is right for ASCII input only.
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char ch : ascii) out += std::string{ch, '\0'};
        return out;
    };
    // Relative values start at the folder of the ini file. From inst, "..\KorviData\sub\..\" goes
    // up to the tree and into KorviData, and the last ".." cancels "sub", giving KorviData/. A
    // missing key, an empty value or a key in another section gives the program folder itself.
    struct Case {
        std::string ini;
        std::string expected;  // relative to the tree
    } cases[] = {
        {"[Korvi]\nUserDataDirectory=Data\n", "inst/Data/"},
        {"[Korvi]\nUserDataDirectory=.\\Data\\\n", "inst/Data/"},
        {"[Korvi]\r\nUserDataDirectory=../KorviData\r\n", "KorviData/"},
        {"[Korvi]\nUserDataDirectory=..\\KorviData\\sub\\..\\\n", "KorviData/"},
        {"[Korvi]\nUserDataDirectory=\n", "inst/"},
        {"[Korvi]\n", "inst/"},
        {"[Other]\nUserDataDirectory=Data\n", "inst/"},
        {"\xEF\xBB\xBF[Korvi]\nUserDataDirectory=Data\n", "inst/Data/"},                  // UTF-8 byte-order mark
        {"[korvi]\nuserdatadirectory = \"Data čeština\"\n", "inst/Data čeština/"},        // case, blanks, quotes
        {"[Korvi]\nUserDataDirectory=Data\xE8\n", "inst/Data\xC4\x8D/"},                 // windows-1250 "č"
        {utf16("[Korvi]\r\nUserDataDirectory=D\r\n"), "inst/D/"},                         // UTF-16 with its mark
    };
    // Set once, since the location is remembered between discoveries. The loop changes only the
    // ini file, which must therefore be read again each time.
    SetInstallLocation(tree.Path("inst"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Install("inst", c.ini);
        presenter.DiscoverInstallation(false, false);
        EXPECT_EQ(presenter.KorviDirName, tree.Path("inst/"));
        EXPECT_EQ(presenter.KorviDirDATAName, tree.Path(c.expected));
    }
    // From the root: on Windows the root of the program folder's drive.
    Install("inst", "[Korvi]\nUserDataDirectory=/srv/KorviData\n");
    presenter.DiscoverInstallation(false, false);
    const std::string program = tree.Path("inst/");
    // The leading slash keeps only the root of the program folder. Where that root is a single
    // "/", the expected folder is /srv/KorviData/.
    EXPECT_EQ(presenter.KorviDirDATAName, program.substr(0, PathRootLength(program)) + SlashesToNative("srv/KorviData/"));
}

TEST_F(DiscoveryTest, VersionComesFromTheFirstSourceThatHasOne) {
    struct Source {
        const char* name;
        const char* options;  // "" = a folder of that name; "broken:" prefix = fixed record damaged
    };
    struct Case {
        const char* what;
        // The order here is only the order in which the files are made. In "sources in order"
        // KPrnServer.exe comes first, yet the version of KServer.exe is expected.
        std::vector<Source> sources;
        const char* version;
    } cases[] = {
        {"server without a version resource, Korvi.exe with one",
         {{"KServerSvc.exe", "--no-version"}, {"Korvi.exe", "--version 2.1.0.5"}}, "2.1.0.5"},
        {"fixed record missing, FileVersion string with blanks",
         {{"KServerSvc.exe", "broken:--version 4.0.0.5 --string-version '  3.0.1.2  '"}}, "3.0.1.2"},
        {"sources in order", {{"KPrnServer.exe", "--version 1.0.0.1"}, {"KServer.exe", "--version 5.0.0.0"}},
         "5.0.0.0"},
        {"a folder named like a source, the last source",
         {{"KServerSvc.exe", ""}, {"KPrnServer.exe", "--version 1.1.9.21 --pe32"}}, "1.1.9.21"},
        {"no source at all", {}, ""},
        {"sources without versions", {{"KServerSvc.exe", "--no-version"}, {"Korvi.exe", "--no-version"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case (inst0, inst1 and so on), so no program file of an earlier
        // case can supply a version.
        std::string dir = Install("inst" + std::to_string(n++));
        for (const Source& src : c.sources) {
            std::string options = src.options, file = dir + src.name;
            bool broken = options.rfind("broken:", 0) == 0;
            // Drops the seven characters of "broken:", leaving the options for the linker helper.
            if (broken) options = options.substr(7);
            if (options.empty()) {
                // The tree takes paths relative to its root, so the root's length is cut from the
                // absolute name. The folder made here must be passed over as a source.
                tree.Dir(file.substr(tree.Path("").size()));
                continue;
            }
            ASSERT_TRUE(test::MakePeFile(file, options));
            if (broken) {
                ASSERT_TRUE(test::BreakFixedRecordSignature(file));
            }
        }
        EXPECT_EQ(ReadKorviVersion(dir), c.version);
    }
}

TEST_F(DiscoveryTest, FourLinesAfterClearingThePane) {
    std::string dir = Install("inst", "[Korvi]\nUserDataDirectory=Data\n");
    ASSERT_TRUE(test::MakePeFile(dir + "Korvi.exe", "--version 2.1.0.5"));
    SetInstallLocation(dir);
    // Text from before the discovery, which must be gone from the lines compared below.
    view.text = "earlier line\n";
    presenter.DiscoverInstallation(true, true);
    EXPECT_EQ(view.clears, 1);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Adresář aplikace Korvi je: " + dir,
                                                      "Datový adresář aplikace Korvi je: " + dir + "Data" + kPathDelimiter,
                                                      "Instalovaná verze Korvi je : 2.1.0.5", ""}));
    EXPECT_EQ(presenter.KorviActualVerStr, "2.1.0.5");
    // Without the flags the pane is left alone.
    presenter.DiscoverInstallation(false, false);
    // Still one clear and four lines: a discovery with both flags false neither empties the pane
    // nor adds to it.
    EXPECT_EQ(view.clears, 1);
    EXPECT_EQ(view.Lines().size(), 4u);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(DiscoveryTest, LocationThatIsNoFolderAsksForTheFolder) {
    std::string dir = Install("inst");
    tree.File("afile", "x");
    // An empty value, blanks, a file and a missing path are all treated as having no location.
    const std::string locations[] = {"", "   ", tree.Path("afile"), tree.Path("missing")};
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        SetInstallLocation(location);
        dialogs.asked.clear();
        dialogs.answer = tree.Path("inst");
        // Passing true reads the registry again. Without it the result remembered from the
        // previous round would hide the new value.
        EXPECT_EQ(presenter.GetKorviInstallLocation(true), "");
        presenter.DiscoverInstallation(false, false);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].title, "Vyberte složku s instalací programu Korvi:");
        EXPECT_EQ(dialogs.asked[0].startDir, SpecialFolder(TSpecialFolder::sfProgramFiles) + "Korvi");
        EXPECT_FALSE(dialogs.asked[0].allowCreate);
        EXPECT_EQ(presenter.KorviDirName, dir);
    }
    // No value at all: the dialog at every discovery; cancelled: the current folder.
    reg.registry.DeleteValue(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey, "InstallLocation");
    // The cancelled dialog leads to this folder, and without a korvi.ini here discovery would end
    // the program.
    Install("cwd");
    dialogs.answer = "";
    presenter.GetKorviInstallLocation(true);
    presenter.DiscoverInstallation(false, false);
    presenter.DiscoverInstallation(false, false);
    // One request is left from the last round of the loop, which clears the list only at its
    // start. Each of the two discoveries adds one, and reading the location alone adds none: 1 + 2
    // = 3.
    EXPECT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(presenter.KorviDirName, tree.Path("cwd/"));
}

TEST_F(DiscoveryTest, LocationIsReadOncePerRun) {
    std::string first = Install("first"), second = Install("second");
    SetInstallLocation(tree.Path("first"));
    presenter.DiscoverInstallation(false, false);
    // The changed value stays unseen by the next discovery. It takes effect only after the forced
    // read below, which also replaces the remembered location.
    SetInstallLocation(second);
    presenter.DiscoverInstallation(false, false);
    EXPECT_EQ(presenter.KorviDirName, first);
    EXPECT_EQ(presenter.GetKorviInstallLocation(true), second);
    presenter.DiscoverInstallation(false, false);
    EXPECT_EQ(presenter.KorviDirName, second);
}

using DiscoveryDeathTest = DiscoveryTest;

// The message about the missing korvi.ini of the folder `rel` of the tree, as
// a pattern: where the dying test runs in a new process (Windows), its tree
// has another name.
std::string MissingIniPattern(const test::TempTree& tree, const std::string& rel) {
    // The wildcard stands for the varying part of the path. The loop adds the rest, from the last
    // character of the tree's root onwards.
    std::string pattern = "Nenalezen .+";
    for (char c : tree.Path(rel + "/").substr(tree.Root().size() - 1)) {
        // A backslash is special in a pattern and has to be doubled. No other character is
        // escaped, so `rel` must be a plain name such as "cwd".
        if (c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + "korvi\\.ini !";
}

// Each EXPECT_EXIT statement runs in a child process, so the first discovery leaves no remembered
// location in this one and the second reads the value set in between.
TEST_F(DiscoveryDeathTest, MissingIniFileEndsTheProgram) {
    // The dialog cancelled and no korvi.ini in the current folder.
    EXPECT_EXIT(presenter.DiscoverInstallation(true, true), ::testing::ExitedWithCode(1),
                MissingIniPattern(tree, "cwd"));
    // A location without the ini file: nothing after the message runs.
    tree.Dir("empty");
    SetInstallLocation(tree.Path("empty"));
    // The pattern ends right after the message's line, so "went on" in the error output would
    // break the match and show that discovery had returned.
    EXPECT_EXIT({
        presenter.DiscoverInstallation(false, true);
        std::fprintf(stderr, "went on");
    }, ::testing::ExitedWithCode(1), MissingIniPattern(tree, "empty") + "\n$");
}

}  // namespace
}  // namespace tresorio
