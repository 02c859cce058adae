// The file registry against damaged and hostile hive files: a byte that is
// not UTF-8, keys under the wrong root, a NUL in a bad line, keys beyond the
// registry's limits, repeated damage, and a link planted at the name of the
// damaged copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_registry.h"
#include "platform/registry_hive.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::ReadText;

const TRegRoot kLM = TRegRoot::HKEY_LOCAL_MACHINE;
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Each test gets an empty registry folder and collects in reports what the registry logs. Tests
// write the hive file directly, behind the back of FileRegistry, and then look at the values, the
// reports and the files left in the folder.
class RegistryHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegistryReport([this](const std::string& t) { reports.push_back(t); });
        fs::create_directories(dir);
    }
    // The report function captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { SetRegistryReport(nullptr); }
    // Binary mode keeps the line ends and odd bytes exactly as given. The stream is a temporary,
    // closed at the end of the statement, so the file is complete when the registry opens it.
    void Hive(const std::string& text) { std::ofstream(dir / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << text; }
    fs::path Lm() const { return dir / "HKEY_LOCAL_MACHINE.reg"; }

    test::TempTree tree;
    // Initialised from tree, so it has to be declared after it.
    fs::path dir = tree.Path("registry");
    std::vector<std::string> reports;
};

TEST_F(RegistryHostileTest, AByteThatIsNotUtf8DamagesOneLineNotTheWholeHive) {
    const std::string text = kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\n\"jméno\"=\"žluťoučký kůň\"\r\n"
                                       "\"bad\"=\"\xFF\"\r\n[HKEY_LOCAL_MACHINE\\B]\r\n\"č\"=\"ř\"\r\n";
    Hive(text);
    FileRegistry reg(dir.string());
    std::string v;
    ASSERT_TRUE(reg.ReadString(kLM, "A", "jméno", v));
    EXPECT_EQ(v, "žluťoučký kůň");
    EXPECT_FALSE(reg.ReadString(kLM, "A", "bad", v));
    // Several reads of the same damaged hive make one report, not one for each read.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("řádek 5"), std::string::npos) << reports[0];
    EXPECT_TRUE(reg.HiveDamaged(kLM));

    // The first write replaces the damaged file, so the original bytes have to be saved beside it
    // before the bad line is lost.
    ASSERT_TRUE(reg.WriteString(kLM, "A", "new", "nový"));
    EXPECT_EQ(ReadText(dir / "HKEY_LOCAL_MACHINE.reg.damaged"), text);
    const std::string after = ReadText(Lm());
    EXPECT_NE(after.find("žluťoučký kůň"), std::string::npos);
    EXPECT_NE(after.find("\"č\"=\"ř\""), std::string::npos);
    // The bad line is dropped, not written back with a replacement character.
    EXPECT_EQ(after.find('?'), std::string::npos);
    EXPECT_FALSE(reg.HiveDamaged(kLM));
}

TEST_F(RegistryHostileTest, KeyUnderAnotherRootIsReportedWithItsLine) {
    Hive(kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\X]\r\n"
                   "[HKEY_LOCAL_MACHINE\\B]\r\n\"b\"=\"2\"\r\n");
    FileRegistry reg(dir.string());
    std::string v;
    EXPECT_TRUE(reg.ReadString(kLM, "B", "b", v));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("řádek 5"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("HKEY_CURRENT_USER"), std::string::npos) << reports[0];
}

TEST_F(RegistryHostileTest, NulInABadLineDoesNotCutTheReport) {
    // The length 13 is given because a plain literal would end at the NUL, leaving just the quote
    // and the x.
    Hive(kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\n" + std::string("\"x\0y\"=zz tail", 13) + "\r\n");
    FileRegistry reg(dir.string());
    // The hive is read on this call, which is what produces the report.
    EXPECT_TRUE(reg.KeyExists(kLM, "A"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"x?y\"=zz tail"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[0].find('\0'), std::string::npos);
}

TEST_F(RegistryHostileTest, EachDamagedVersionIsKeptNumbered) {
    FileRegistry reg(dir.string());
    const std::string first = kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\nfirst damage\r\n";
    const std::string second = kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\nsecond damage\r\n";
    Hive(first);
    ASSERT_TRUE(reg.WriteString(kLM, "A", "v", "1"));
    // The same registry object stays in use while the file changes under it; the second write has
    // to notice the new damage and not rely on what it read before.
    Hive(second);
    ASSERT_TRUE(reg.WriteString(kLM, "A", "v", "2"));
    // The plain name holds the newest damage; the older copy has moved on to number 1.
    EXPECT_EQ(ReadText(dir / "HKEY_LOCAL_MACHINE.reg.damaged"), second);
    EXPECT_EQ(ReadText(dir / "HKEY_LOCAL_MACHINE.reg.damaged.1"), first);
}

TEST_F(RegistryHostileTest, DamagedCopyIsNeverWrittenThroughAPlantedLink) {
    tree.File("victim", "root only");
    // Saving the copy by simply opening this name would overwrite the victim file through the
    // link.
    fs::create_symlink(tree.Path("victim"), dir / "HKEY_LOCAL_MACHINE.reg.damaged");
    const std::string text = kHeader + "[HKEY_LOCAL_MACHINE\\A]\r\ndamage\r\n";
    Hive(text);
    FileRegistry reg(dir.string());
    EXPECT_TRUE(reg.KeyExists(kLM, "A"));
    // Reading saves nothing, and the log says nothing was.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].find("uložen"), std::string::npos) << reports[0];
    ASSERT_TRUE(reg.WriteString(kLM, "A", "v", "1"));
    EXPECT_EQ(ReadText(tree.Path("victim")), "root only");
    EXPECT_EQ(ReadText(dir / "HKEY_LOCAL_MACHINE.reg.damaged"), text);
    EXPECT_FALSE(fs::is_symlink(dir / "HKEY_LOCAL_MACHINE.reg.damaged"));
    // The link is moved aside under the next number, just as an older damaged copy would be.
    EXPECT_TRUE(fs::is_symlink(dir / "HKEY_LOCAL_MACHINE.reg.damaged.1"));
    // What happened: the copy saved, the link moved aside and not followed.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("uložen jako " + (dir / "HKEY_LOCAL_MACHINE.reg.damaged").string()), std::string::npos)
        << reports[1];
    EXPECT_NE(reports[1].find("symbolický odkaz"), std::string::npos) << reports[1];
}

// Windows limits a key name to 255 characters and a path to 512 levels;
// beyond them a key is refused, whether written or read from a file.
TEST_F(RegistryHostileTest, KeysBeyondTheRegistryLimitsAreRefused) {
    std::string deep512, deep513;
    for (int i = 0; i < 513; ++i) (i < 512 ? deep512 : deep513) += (i ? "\\k" : "k");
    deep513 = deep512 + deep513.insert(0, "\\");
    FileRegistry reg(dir.string());
    // 512 levels is the last depth accepted.
    EXPECT_TRUE(reg.CreateKey(kLM, deep512));
    EXPECT_FALSE(reg.CreateKey(kLM, deep513));
    EXPECT_TRUE(reg.CreateKey(kLM, std::string(255, 'n')));
    // The 255 characters count for each name separately, so a longer path made of allowed names
    // passes.
    EXPECT_TRUE(reg.CreateKey(kLM, std::string(255, 'n') + "\\" + "č"));
    EXPECT_FALSE(reg.CreateKey(kLM, std::string(256, 'n')));
    // Writing a value would have to create its key, so the same limit applies here.
    EXPECT_FALSE(reg.WriteString(kLM, std::string(256, 'n'), "v", "1"));

    // 20,000 levels in an 80 KB file: one refused line, not gigabytes.
    std::string line = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 20000; ++i) line += "\\a";
    TRegParseResult r = ParseRegText(kHeader + line + "]\r\n\"v\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\ok]\r\n", false);
    EXPECT_EQ(r.badLines, 2);  // the key and its value
    EXPECT_EQ(r.firstBadLine, 3);
    // The refused key leaves no partial change behind, and the good key after it is still taken.
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].subKey, "ok");
}

}  // namespace
}  // namespace tresorio
