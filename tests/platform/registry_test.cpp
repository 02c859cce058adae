/*
 * Tests the registry code from path parsing and typed values through the .reg text format to a
 * registry kept in files. Parsed text becomes a list of changes that a TRegHive applies, and
 * RegExportText turns a hive key back into text, so exports can be compared with a reference file.
 * The FileRegistry tests work in a temporary folder and look at what reached the disk, through a
 * second object, the hive text itself or forked processes. Damage reports arrive through a global
 * callback, which the fixture sets before a test and clears after it.
 */
#include "platform/registry.h"
#include "platform/registry_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/file_registry.h"
#include "platform/registry_hive.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;
using namespace tresorio;

namespace {

using test::ReadText;

// Counts up from the first value and wraps at 8 bits; Bytes(0, 40) gives 00 to 27 hex.
std::vector<uint8_t> Bytes(int from, int count) {
    std::vector<uint8_t> b;
    for (int i = 0; i < count; ++i) b.push_back(uint8_t(from + i));
    return b;
}

const char* kTestKey = "Software\\TresorioTest";

// The subtree of the reference export, written in the order the reference lists it.
void FillReferenceTree(Registry& reg) {
    const TRegRoot cu = TRegRoot::HKEY_CURRENT_USER;
    const std::string k = kTestKey;
    reg.WriteValue(cu, k, TRegValue::String("", "default value"));
    // The long name leaves little room on its first line, which tests where the export breaks the
    // hex data.
    reg.WriteValue(cu, k, TRegValue::Binary("A very long value name that pushes the hex data far to the right",
                                            Bytes(0, 60)));
    // 14 characters plus 60 make 74, enough for the hex form to run over several lines.
    reg.WriteValue(cu, k, TRegValue::ExpandString("bigexp", "%USERPROFILE%\\" + std::string(60, 'x')));
    reg.WriteValue(cu, k, TRegValue::Binary("bin", Bytes(0, 40)));
    reg.WriteValue(cu, k, TRegValue::Dword("dw", 10));
    // Big-endian data is given as raw bytes, most significant first, so these four stand for 1.
    reg.WriteValue(cu, k, TRegValue::Binary("dwbig", {0, 0, 0, 1}, REG_DWORD_BIG_ENDIAN));
    reg.WriteValue(cu, k, TRegValue::String("empty", ""));
    reg.WriteValue(cu, k, TRegValue::Binary("emptybin", {}));
    reg.WriteValue(cu, k, TRegValue::ExpandString("exp", "%SystemRoot%\\system32;%PATH%"));
    reg.WriteValue(cu, k, TRegValue::MultiString("multi", {"first", "second value"}));
    reg.WriteValue(cu, k, TRegValue::Binary("none", {1, 2}, REG_NONE));
    // Stored little-endian this gives the bytes 01 to 08 in rising order, so a swapped byte order
    // shows at once in the export.
    reg.WriteValue(cu, k, TRegValue::Qword("qw", 0x0807060504030201ull));
    reg.WriteValue(cu, k, TRegValue::String("str", "he said \"hi\" C:\\dir\\"));
    reg.WriteValue(cu, k, TRegValue::String("čeština", "žluťoučký kůň"));
    reg.WriteValue(cu, k + "\\Alpha", TRegValue::Dword("y", 0xffffffff));
    // The mixed case is deliberate test data: Alpha, beta, lower, Sub, Upper is the order without
    // regard to case, while plain byte order would put Sub and Upper before beta.
    reg.CreateKey(cu, k + "\\beta");
    reg.CreateKey(cu, k + "\\lower");
    reg.WriteValue(cu, k + "\\Sub", TRegValue::String("x", "1"));
    reg.CreateKey(cu, k + "\\Sub\\Deeper");
    reg.CreateKey(cu, k + "\\Upper");
}

class FileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        // The callback is global and captures this fixture, so TearDown has to clear it before the
        // object goes away.
        SetRegistryReport([this](const std::string& t) { reports.push_back(t); });
    }
    void TearDown() override {
        SetRegistryReport(nullptr);
    }
    test::TempTree tree;
    // Initialised from tree, so it must stay declared after it.
    fs::path dir = tree.Path("registry");  // made by the registry itself
    std::vector<std::string> reports;
};

}  // namespace

TEST(RegistryPathTest, RootsAndSubKeys) {
    struct Case {
        const char* path;
        TRegRoot root;
        const char* subKey;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\", TRegRoot::HKEY_LOCAL_MACHINE, "SOFTWARE\\Olvemark\\Korvi"},
        {"hklm/Software/X", TRegRoot::HKEY_LOCAL_MACHINE, "Software\\X"},
        {"HKCU\\A", TRegRoot::HKEY_CURRENT_USER, "A"},
        {"hku", TRegRoot::HKEY_USERS, ""},
        {"HKCR\\.txt", TRegRoot::HKEY_CLASSES_ROOT, ".txt"},
        {"HKCC\\x", TRegRoot::HKEY_CURRENT_CONFIG, "x"},
        {"HKEY_PERFORMANCE_DATA\\x", TRegRoot::HKEY_PERFORMANCE_DATA, "x"},
        {"HKEY_DYN_DATA", TRegRoot::HKEY_DYN_DATA, ""},
        {"SOFTWARE\\QVAPPS\\x", TRegRoot::HKEY_CURRENT_USER, "SOFTWARE\\QVAPPS\\x"},
        {"\\\\A\\\\B\\", TRegRoot::HKEY_CURRENT_USER, "A\\B"},
    };
    for (const Case& c : cases) {
        TRegRoot root;
        std::string sub;
        ParseRegPath(c.path, root, sub);
        EXPECT_EQ(root, c.root) << c.path;
        EXPECT_EQ(sub, c.subKey) << c.path;
    }
}

// The 64-bit registry editor finds a key of the 32-bit view by this name.
TEST(RegistryPathTest, TheWow6432NodeNameOfA32BitViewKey) {
    // WOW6432Node goes in right after SOFTWARE, under HKEY_LOCAL_MACHINE alone. In a changed name
    // the root is written out in full and slashes become backslashes, but the case of the rest and
    // a trailing backslash stay: hklm/Software/X gives HKEY_LOCAL_MACHINE\Software\WOW6432Node\X.
    // The remaining rows come back as they went in.
    const std::pair<const char*, const char*> cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark\\Korvi\\", "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Olvemark\\Korvi\\"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5A3C}_is1",
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5A3C}_is1"},
        {"hklm/Software/X", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\X"},
        // already the 32-bit branch, shared by both views, or not split at all
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\X", "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\X"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.txt", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.txt"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE"},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\X", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\X"},
        {"HKEY_CURRENT_USER\\SOFTWARE\\Olvemark\\Korvi\\", "HKEY_CURRENT_USER\\SOFTWARE\\Olvemark\\Korvi\\"},
        {"SOFTWARE\\X", "SOFTWARE\\X"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RegKeyNameOf32BitView(in), out) << in;
}

TEST(RegistryValueTest, TypedValues) {
    EXPECT_EQ(TRegValue::String("a", "žx").AsString(), "žx");
    // Text is held as UTF-16LE with its terminator: ž is U+017E, so 7e 01, then x as 78 00, then
    // 00 00.
    EXPECT_EQ(TRegValue::String("a", "žx").data, (std::vector<uint8_t>{0x7e, 0x01, 'x', 0, 0, 0}));
    EXPECT_EQ(TRegValue::MultiString("m", {"a", "bc"}).AsMultiString(), (std::vector<std::string>{"a", "bc"}));
    uint64_t n = 0;
    // The value needs more than 32 bits, so a cut to a DWORD would show.
    EXPECT_TRUE(TRegValue::Qword("q", 1ull << 40).AsInteger(n));
    EXPECT_EQ(n, 1ull << 40);
    EXPECT_EQ(TRegValue::Dword("d", 7).AsString(), "7");
    // Text converts too when it holds a number, with blanks around it ignored; text that is no
    // number makes AsInteger return false.
    EXPECT_TRUE(TRegValue::String("s", " 12 ").AsInteger(n));
    EXPECT_EQ(n, 12u);
    EXPECT_FALSE(TRegValue::String("s", "x").AsInteger(n));
}

TEST_F(FileRegistryTest, ExportMatchesTheRegistryEditorByteForByte) {
    FileRegistry reg(dir.string());
    FillReferenceTree(reg);
    TRegHive hive;
    // The hive file is read directly, while the registry object still exists, so the writes must
    // be on disk by the time they return.
    TRegParseResult parsed = ParseRegText(ReadText(dir / "HKEY_CURRENT_USER.reg"), true);
    ASSERT_TRUE(parsed.headerOk);
    ASSERT_EQ(parsed.badLines, 0);
    for (const auto& c : parsed.changes) hive.Apply(c);
    const TRegHive::Key* key = hive.FindKey(kTestKey);
    ASSERT_NE(key, nullptr);
    // Both sides have to agree in case as well. StoredPath turns the lower-case path into the
    // spelling the keys were created with, which the export then uses in its key headers.
    std::string exported = RegEncodeUtf16File(
        RegExportText("HKEY_CURRENT_USER\\" + hive.StoredPath("software\\tresoriotest"), *key));
    std::string reference = ReadText(fs::path(TRESORIO_SOURCE_DIR) / "tests/platform/data/regedit_export_reference.reg");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(exported, reference);
}

TEST(RegFormatTest, ReferenceExportParsesBackToTheSameBytes) {
    std::string reference = ReadText(fs::path(TRESORIO_SOURCE_DIR) / "tests/platform/data/regedit_export_reference.reg");
    // The opposite direction to the test above: it starts from the editor's bytes, and decoding,
    // parsing, applying, exporting and encoding must together lose nothing.
    TRegParseResult r = ParseRegText(RegDecodeFile(reference), false);
    ASSERT_TRUE(r.headerOk);
    EXPECT_EQ(r.badLines, 0);
    TRegHive hive;
    for (const auto& c : r.changes) EXPECT_TRUE(hive.Apply(c));
    // The key is looked up in upper case, while the path for the headers is passed in separately,
    // in the case the reference has.
    EXPECT_EQ(RegEncodeUtf16File(RegExportText("HKEY_CURRENT_USER\\Software\\TresorioTest",
                                               *hive.FindKey("SOFTWARE\\TRESORIOTEST"))),
              reference);
}

TEST(RegFormatTest, ImportsEveryFormAndDeletions) {
    // The editor's own input file (UTF-16LE), the older ANSI form and UTF-8.
    std::string source = ReadText(fs::path(TRESORIO_SOURCE_DIR) / "tests/platform/data/regedit_import_source.reg");
    TRegParseResult r = ParseRegText(RegDecodeFile(source), false);
    ASSERT_EQ(r.badLines, 0);
    TRegHive hive;
    for (const auto& c : r.changes) hive.Apply(c);
    const TRegHive::Key* k = hive.FindKey(kTestKey);
    ASSERT_NE(k, nullptr);
    // Matching without case covers letters beyond ASCII: the value was stored as čeština.
    EXPECT_EQ(k->FindValue("ČEŠTINA")->AsString(), "žluťoučký kůň");
    EXPECT_EQ(k->FindValue("multi")->AsMultiString(), (std::vector<std::string>{"first", "second value"}));
    EXPECT_EQ(k->FindValue("bigexp")->AsString(), "%USERPROFILE%\\" + std::string(60, 'x'));

    // Under the REGEDIT4 header string data is single-byte text: e8 3f 00 is two characters and a
    // terminator. In the version 5 form the same hex(2) type holds UTF-16.
    std::string v4 = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"s\"=hex(2):e8,3f,00\r\n\"d\"=dword:ff\r\n";
    r = ParseRegText(RegDecodeFile(v4), false);
    ASSERT_EQ(r.badLines, 0);
    // The key header is a change of its own at index 0, so the two values follow at 1 and 2.
    ASSERT_EQ(r.changes.size(), 3u);
    EXPECT_EQ(r.changes[1].value.AsString(), "č?");  // windows-1250
    EXPECT_EQ(r.changes[2].value, TRegValue::Dword("d", 255));

    // UTF-8 with a byte order mark and bare LF line ends. A minus before the key path deletes the
    // key with its contents, and a minus as the data deletes one value.
    std::string del = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\Software\\TresorioTest\\Sub]\n"
                      "[HKEY_CURRENT_USER\\Software\\TresorioTest]\n\"dw\"=-\n\"bad line\n@=\"new\"\n";
    r = ParseRegText(RegDecodeFile(del), false);
    EXPECT_EQ(r.badLines, 1);
    // Lines count from 1 with the header included: header, deleted key, key, dw, then the line
    // with the missing quote. The line after it is still parsed.
    EXPECT_EQ(r.firstBadLine, 5);
    // Applied to the hive filled above. k stays in use after this, which works because its key is
    // changed in place; what goes is the subkey Sub and the value dw.
    for (const auto& c : r.changes) hive.Apply(c);
    EXPECT_EQ(hive.FindKey("Software\\TresorioTest\\Sub"), nullptr);
    EXPECT_EQ(k->FindValue("dw"), nullptr);
    // The @ sign stands for the default value, whose name is the empty string.
    EXPECT_EQ(k->FindValue("")->AsString(), "new");

    EXPECT_FALSE(ParseRegText("not a registry file\n[HKEY_CURRENT_USER\\x]\n", false).headerOk);
}

TEST(RegFormatTest, SubKeysListInTheRegistryOrder) {
    // The registry compares names in upper case: "AB" before "A_B".
    TRegHive hive;
    // The underscore lies between the two cases in ASCII: B is 42 hex, _ is 5f, b is 62. Compared
    // in upper case the order is AB, AC, A_B; in lower case a_b would come first.
    hive.CreateKey("K\\A_B");
    hive.CreateKey("K\\ab");
    hive.CreateKey("K\\Ac");
    std::vector<std::string> names;
    // The name kept in the key is the one it was created with, not the form used for sorting.
    for (const auto& [u, sub] : hive.FindKey("k")->subKeys) names.push_back(sub->name);
    EXPECT_EQ(names, (std::vector<std::string>{"ab", "Ac", "A_B"}));
}

TEST_F(FileRegistryTest, KeysAndValuesKeepTheirCaseAndCompareWithoutIt) {
    FileRegistry reg(dir.string());
    const TRegRoot lm = TRegRoot::HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(reg.KeyExists(lm, "SOFTWARE\\Olvemark"));
    std::string text;
    EXPECT_FALSE(reg.ReadString(lm, "SOFTWARE\\Olvemark", "x", text));
    ASSERT_TRUE(reg.WriteString(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "LoggedClients", "ORM_1"));
    // Differs from the first write in case alone, so it must change the same value. The
    // enumeration below then finds one value, still spelled as first written.
    EXPECT_TRUE(reg.WriteString(lm, "software\\olvemark\\korvi\\kserversvc", "loggedclients", "CONF"));
    EXPECT_TRUE(reg.ReadString(lm, "SOFTWARE\\OLVEMARK\\KORVI\\KSERVERSVC", "LOGGEDCLIENTS", text));
    EXPECT_EQ(text, "CONF");
    std::vector<TRegValue> values;
    ASSERT_TRUE(reg.EnumValues(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "LoggedClients");
    EXPECT_EQ(reg.StoredKeyName(lm, "software\\olvemark"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Olvemark");
    // The views share one store.
    EXPECT_TRUE(reg.KeyExists(lm, "SOFTWARE\\Olvemark", TRegView::rv32));
    EXPECT_TRUE(reg.KeyExists(lm, "SOFTWARE\\Olvemark", TRegView::rv64));
    // A second object (another process's view) sees the same data.
    FileRegistry other(dir.string());
    EXPECT_TRUE(other.ReadString(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "LoggedClients", text));
    EXPECT_TRUE(other.DeleteValue(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "LoggedClients"));
    EXPECT_FALSE(reg.ReadString(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "LoggedClients", text));
    // Deleting a value that is not there succeeds as long as its key exists; a missing key makes
    // it fail.
    EXPECT_TRUE(reg.DeleteValue(lm, "SOFTWARE\\Olvemark\\Korvi\\KServerSvc", "nosuch"));
    EXPECT_FALSE(reg.DeleteValue(lm, "SOFTWARE\\NoSuchKey", "x"));
    std::vector<std::string> subs;
    EXPECT_TRUE(reg.EnumSubKeys(lm, "SOFTWARE", subs));
    EXPECT_EQ(subs, std::vector<std::string>{"Olvemark"});
    // Removes the whole subtree, though Olvemark still has subkeys, and leaves the parent key in
    // place.
    EXPECT_TRUE(reg.DeleteKey(lm, "software\\OLVEMARK"));
    EXPECT_FALSE(reg.KeyExists(lm, "SOFTWARE\\Olvemark\\Korvi"));
    EXPECT_TRUE(reg.KeyExists(lm, "SOFTWARE"));
    // Every root has its own hive file; nothing else is left in the folder.
    reg.WriteDword(TRegRoot::HKEY_CURRENT_USER, "X", "d", 1);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    // A directory iterator promises no order.
    std::sort(files.begin(), files.end());
    // The lock files stay beside the hives and belong to the expected contents; a leftover
    // temporary file would fail here.
    EXPECT_EQ(files, (std::vector<std::string>{"HKEY_CURRENT_USER.lock", "HKEY_CURRENT_USER.reg",
                                               "HKEY_LOCAL_MACHINE.lock", "HKEY_LOCAL_MACHINE.reg"}));
}

TEST_F(FileRegistryTest, AnyTextRoundTripsThroughTheHiveFile) {
    FileRegistry reg(dir.string());
    // Texts that a line-based file could misread: a real line break, quotes and backslashes,
    // something that looks like a key header, and a backslash followed by n, which must not come
    // back as a line break. The value names contain a line break too.
    const std::string texts[] = {"two\r\nlines", "quote \" and \\ back\\", "[HKEY_LOCAL_MACHINE\\X]", "\\n", ""};
    int i = 0;
    for (const std::string& t : texts)
        ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, "K", "v\n" + std::to_string(i++), t));
    // Three bytes under a string type, with a zero in the middle and no whole number of UTF-16
    // units. It can survive only as raw bytes, so the size is checked after reading.
    ASSERT_TRUE(reg.WriteValue(TRegRoot::HKEY_LOCAL_MACHINE, "K", TRegValue::Binary("odd", {'a', 0, 'b'}, REG_SZ)));
    // Unlike value names, a key name with a line break is refused.
    EXPECT_FALSE(reg.CreateKey(TRegRoot::HKEY_LOCAL_MACHINE, "K\\bad\nkey"));
    // A new object, so the values have to come from the file.
    FileRegistry fresh(dir.string());
    i = 0;
    for (const std::string& t : texts) {
        std::string back;
        EXPECT_TRUE(fresh.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "K", "v\n" + std::to_string(i++), back));
        EXPECT_EQ(back, t);
    }
    TRegValue odd;
    ASSERT_TRUE(fresh.ReadValue(TRegRoot::HKEY_LOCAL_MACHINE, "K", "odd", odd));
    EXPECT_EQ(odd.data.size(), 3u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(FileRegistryTest, DamagedHiveIsReportedOnceReadWithoutItsDamagedLinesAndKept) {
    fs::create_directories(dir);
    // The torn line has a broken hex byte in the middle of key A, with a whole key B after it, so
    // skipping one line and giving up at that line lead to different results.
    const std::string damaged =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"good\"=\"1\"\r\n"
        "\"torn\"=hex:01,z\r\n[HKEY_LOCAL_MACHINE\\B]\r\n\"lost\"=\"2\"\r\n";
    std::ofstream(dir / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << damaged;
    FileRegistry reg(dir.string());
    std::string text;
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "good", text));
    EXPECT_EQ(text, "1");
    // The keys after the damaged line are read too, and survive the next write.
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "B", "lost", text));
    EXPECT_FALSE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "torn", text));
    // Three reads have gone through the damaged hive by now, and there is still one report.
    EXPECT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "new", "3"));
    // The write that keeps the damaged copy says so, once.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("uložen jako " + (dir / "HKEY_LOCAL_MACHINE.reg.damaged").string()), std::string::npos)
        << reports[1];
    // The copy holds the file as it was, byte for byte, including the line that could not be read
    // and is missing from the new hive.
    EXPECT_EQ(ReadText(dir / "HKEY_LOCAL_MACHINE.reg.damaged"), damaged);
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "good", text));
    EXPECT_TRUE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "B", "lost", text));
    EXPECT_EQ(text, "2");
    // A file that is no registry file at all is not replaced by an empty hive either.
    std::ofstream(dir / "HKEY_CURRENT_USER.reg", std::ios::binary) << "garbage";
    EXPECT_FALSE(reg.KeyExists(TRegRoot::HKEY_CURRENT_USER, "X"));
    ASSERT_TRUE(reg.WriteString(TRegRoot::HKEY_CURRENT_USER, "X", "v", "1"));
    EXPECT_EQ(ReadText(dir / "HKEY_CURRENT_USER.reg.damaged"), "garbage");
    // Two for each of the two hives: one for the damage found and one for the copy kept.
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(FileRegistryTest, UnreadableStoreReadsAsMissingAndWritesFail) {
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    FileRegistry reg((dir / "file").string());  // a file where the folder should be
    std::string text;
    // A store that cannot be opened looks like a missing value to a reader, while a writer gets a
    // failure it can act on.
    EXPECT_FALSE(reg.ReadString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "x", text));
    EXPECT_FALSE(reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, "A", "x", "1"));
}

TEST_F(FileRegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
    const int kWrites = 40;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        // The child has to leave through _exit: returning from here would carry on with the test
        // and the fixture's teardown in a second process. Its exit status is how a failed write
        // reaches the parent.
        if (children[p] == 0) {
            // Created after the fork, so the two writers share no registry object and no open file
            // from one.
            FileRegistry reg(dir.string());
            bool ok = true;
            // The write stands before the && so that it still runs after an earlier one has
            // failed.
            for (int i = 0; i < kWrites; ++i)
                ok = reg.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared",
                                     "p" + std::to_string(p) + "_" + std::to_string(i), std::to_string(i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t c : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    FileRegistry reg(dir.string());
    std::vector<TRegValue> values;
    ASSERT_TRUE(reg.EnumValues(TRegRoot::HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", values));
    // The names differ by process and number, p0_0 to p1_39, so 80 values must be there. A writer
    // that saved over the other's change would leave fewer.
    EXPECT_EQ(values.size(), size_t(2 * kWrites));
    EXPECT_TRUE(reports.empty());
}

TEST_F(FileRegistryTest, DefaultStoreFollowsTheEnvironment) {
    ::setenv("TRESORIO_REGISTRY_DIR", dir.string().c_str(), 1);
    // Drops the registry in use, so that the next GetRegistry builds the default one and reads the
    // variable set above.
    SetRegistry(nullptr);
    EXPECT_TRUE(GetRegistry().WriteString(TRegRoot::HKEY_CURRENT_USER, "A", "b", "c"));
    EXPECT_TRUE(fs::exists(dir / "HKEY_CURRENT_USER.reg"));
    ::unsetenv("TRESORIO_REGISTRY_DIR");
    // Done again after the variable is gone, so that later users do not keep the one tied to this
    // temporary folder.
    SetRegistry(nullptr);
    EXPECT_EQ(DefaultRegistryDirectory(), "/var/lib/tresorio/registry");
}
