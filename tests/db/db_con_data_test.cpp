// The database connection data read from the server's config.xml.
#include "db/db_con_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <pugixml.hpp>

#include "files/path_macros.h"
#include "framework/folders.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// Feeds TDBConData from config.xml files, a parsed XML element and plain setters, then checks the
// user, password, file name and server address it gives back. The fixture points the standard
// folders into a temporary tree before each test and undoes the process-wide folder and macro
// settings afterwards. Config() writes the file that the next read call takes, so a test can read
// several configurations in turn. Defaults have to be set before reading, because they fill in for
// what the file lacks.
class DBConDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("Prog");
        InitStandardFolders({tree.Path("Prog/tresorio"), "Tresorio", tree.Path(""), tree.Path("")});
    }
    // The macro extension that one test installs captures the fixture, so it has to be dropped
    // before the fixture is destroyed.
    void TearDown() override {
        ResetPathMacros();
        ResetStandardFolders();
    }
    // Writes over any earlier file and returns its path, so the call can stand directly as the
    // argument of the read.
    std::string Config(const std::string& body) {
        tree.File("Data/Server/config.xml", body);
        return cfg;
    }

    // Has to stay above the two paths below: members are initialised in declaration order, and
    // both are computed from the tree.
    test::TempTree tree;
    const std::string cfg = tree.Path("Data/Server/config.xml");
    const std::string server = tree.Path("Data/Server/");
};

TEST_F(DBConDataTest, DefaultsOfANewObject) {
    TDBConData data;
    EXPECT_EQ(data.DefaultHost(), "127.0.0.1");
    EXPECT_EQ(data.DefaultPort(), 3050);
    EXPECT_EQ(data.DefaultUser(), "SYSDBA");
    EXPECT_EQ(data.DefaultDBName(), "");
    EXPECT_EQ(data.db_user(), "");
    EXPECT_EQ(data.GetHostAddressFirebirdFmt(true), "");
    data.SetKorviDefaults();
    EXPECT_EQ(data.DefaultPort(), 22705);
    EXPECT_EQ(data.DefaultDBName(), "olvemark.fdb");
    // A default host without a port takes 3050; one that does not decode is empty.
    data.SetDefaults("[::1]", "u", "p", "x.fdb");
    EXPECT_EQ(data.DefaultHost(), "[::1]");
    EXPECT_EQ(data.DefaultPort(), 3050);
    // The failed decode also discards the "[::1]" set before it, so the old default host does not
    // linger.
    data.SetDefaults("bad host", "u", "p", "x.fdb");
    EXPECT_EQ(data.DefaultHost(), "");
}

TEST_F(DBConDataTest, ConfigurationFiles) {
    const std::string full = server + SlashesToNative("data/olvemark.fdb");
    struct Case {
        const char* name;
        const char* xml;  // nullptr = no file
        bool ok;
        const char* user;
        const char* pass;
        // Relative names are joined to the folder of config.xml, with either slash accepted.
        // Without a usable db_name the default olvemark.fdb takes its place.
        std::string filename;
        // The port follows a slash here: "h:1" becomes "h/1". A server without a port is replaced
        // by the whole default address, not completed with the default port.
        const char* firebirdHost;
    } cases[] = {
        {"complete", "<config><db_name>data\\olvemark.fdb</db_name><db_user>KORVI</db_user>"
                     "<db_pass>NOGA</db_pass><db_server>127.0.0.1:22705</db_server></config>",
         true, "KORVI", "ab", full, "127.0.0.1/22705"},
        {"upper-case names", "<?xml version=\"1.0\"?><CONFIG><DB_NAME>data/olvemark.fdb</DB_NAME>"
                             "<Db_User>u</Db_User><DB_SERVER>[::1]:3051</DB_SERVER></CONFIG>",
         true, "u", "korvi2db", full, "[::1]/3051"},
        {"missing db_user and empty server", "<c><db_name>data\\olvemark.fdb</db_name><db_server/></c>", true,
         "SYSDBA", "korvi2db", full, ""},
        {"no port falls back to the defaults", "<c><db_name>a.fdb</db_name><db_server>192.168.1.5</db_server></c>",
         false, "SYSDBA", "korvi2db", server + "a.fdb", "127.0.0.1/22705"},
        {"missing db_name", "<c><db_server>h:1</db_server></c>", false, "SYSDBA", "korvi2db",
         server + "olvemark.fdb", "h/1"},
        {"invalid XML", "<c><db_name>x.fdb</db_name>", false, "SYSDBA", "korvi2db", server + "olvemark.fdb", ""},
        {"missing file", nullptr, false, "SYSDBA", "korvi2db", server + "olvemark.fdb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is shared by all cases, so the file of the case before must go, or "missing
        // file" would read it.
        std::remove(cfg.c_str());
        if (c.xml) Config(c.xml);
        TDBConData data;
        data.SetKorviDefaults();
        // A false result still leaves the object filled, which is why the values below are checked
        // for failing cases too.
        EXPECT_EQ(data.ReadConfigXMLDBAndFBIPAndPort(cfg), c.ok);
        EXPECT_EQ(data.db_user(), c.user);
        EXPECT_EQ(data.db_pass(), c.pass);
        EXPECT_EQ(data.db_filename(), c.filename);
        EXPECT_EQ(data.GetHostAddressFirebirdFmt(true), c.firebirdHost);
    }
}

TEST_F(DBConDataTest, DatabaseNameWithPathMacros) {
    SetPathMacroExtension([&](std::string& text) {
        for (const auto& [macro, value] :
             {std::pair<std::string, std::string>{"%DBSUB%", "data"}, {"%DBROOT%", tree.Path("db")}}) {
            // Searches from the start after each replacement until the macro is gone; this ends
            // because the values do not contain the macro's own name.
            for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro))
                text.replace(at, macro.size(), value);
        }
    });
    TDBConData data;
    // Macros are expanded before the name is judged relative: %DBSUB% gives a path below the
    // server folder, while %DBROOT% gives an absolute one that is used as it is.
    data.ReadConfigXMLDBAndFBIPAndPort(Config("<c><db_name>%DBSUB%\\olvemark.fdb</db_name></c>"));
    EXPECT_EQ(data.db_filename(), server + SlashesToNative("data/olvemark.fdb"));
    data.ReadConfigXMLDBAndFBIPAndPort(Config("<c><db_name>%DBROOT%/olvemark.fdb</db_name></c>"));
    EXPECT_EQ(data.db_filename(), tree.Path("db/olvemark.fdb"));
}

TEST_F(DBConDataTest, ReadFromAGivenElement) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<r><server><db_name>x.fdb</db_name><db_server>h:3052</db_server></server></r>"));
    TDBConData data;
    EXPECT_TRUE(data.ReadConfigXMLDBAndFBIPAndPortNd(doc.child("r").child("server"), "/base/"));
    EXPECT_EQ(data.db_filename(), SlashesToNative("/base/x.fdb"));
    EXPECT_EQ(data.HostAddress(), "h:3052");
}

TEST_F(DBConDataTest, HostAddressAndXml) {
    TDBConData data;
    data.SetKorviDefaults();
    EXPECT_TRUE(data.SetHostAddress("db.example:3051"));
    EXPECT_EQ(data.HostAddress(), "db.example:3051");
    EXPECT_FALSE(data.SetHostAddress("dbserver"));
    EXPECT_EQ(data.HostAddress(), "127.0.0.1:22705");
    EXPECT_TRUE(data.SetHostAddress(""));
    EXPECT_EQ(data.HostAddress(), "");
    // With false an empty address still yields the separator and port 0; with true, as in the
    // first test, it yields an empty string.
    EXPECT_EQ(data.GetHostAddressFirebirdFmt(false), "/0");

    data.set_db_user("a<b&\"c'>");
    data.set_db_pass("ab");
    EXPECT_EQ(data.db_passenc(), "NOGA");
    EXPECT_EQ(data.GetXML(), "<doc><dbpath/><dbserver/><dbuser>a&lt;b&amp;&quot;c&apos;&gt;</dbuser>"
                             "<dbpassenc>NOGA</dbpassenc></doc>");

    TDBConData copy;
    copy.Assign(data);
    EXPECT_EQ(copy.GetXML(), data.GetXML());
    // 22705 instead of the 3050 of a new object shows that Assign copies the defaults along with
    // the values.
    EXPECT_EQ(copy.DefaultPort(), 22705);
    // Clear empties the values only as far as the XML shows: the default user still answers, but
    // GetXML does not put it into dbuser.
    copy.Clear();
    EXPECT_EQ(copy.GetXML(), "<doc><dbpath/><dbserver/><dbuser/><dbpassenc/></doc>");
    EXPECT_EQ(copy.DefaultUser(), "SYSDBA");
}

// The demo installation writes config.xml with the demo-password tool; the
// program must read back what the tool encoded.
TEST_F(DBConDataTest, DemoPasswordToolWritesWhatIsReadBack) {
    const std::string tool = std::string(TRESORIO_BINARY_DIR) + "/bin/demo-password";
    // The line feed ends the input but is not part of the password, as the comparison at the end
    // shows.
    test::WriteText(tree.Path("pw.txt"), "Žluťoučký kůň\n");
    FILE* pipe = popen((tool + " < " + tree.Path("pw.txt")).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const std::string encoded(buffer, fread(buffer, 1, sizeof(buffer) - 1, pipe));
    // Closing waits for the tool and returns its status, so the output has to be read first.
    ASSERT_EQ(pclose(pipe), 0);
    TDBConData data;
    data.SetKorviDefaults();
    data.ReadConfigXMLDBAndFBIPAndPort(Config("<config><db_name>olvemark.fdb</db_name><db_pass>" + encoded +
                                              "</db_pass><db_server>127.0.0.1:3051</db_server></config>"));
    EXPECT_EQ(data.db_pass(), "Žluťoučký kůň");
}

}  // namespace
}  // namespace tresorio
