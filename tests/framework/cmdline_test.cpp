// The command-line parser: splitting, switches, values and positions.
#include "framework/cmdline.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace tresorio {
namespace {

std::vector<std::string> Values(const TValuesToDataBase& v) { return v.FillStrArray(); }

TEST(CommandParams, SplitsAtBlanksOutsideQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> values;
        // One mark for each value: 1 when the value began with a quote, 0 otherwise. Quotes that
        // open later inside a value, as in /filename:"C:\My Backups\a.7z", only keep its blanks
        // together; they stay in the text and leave the mark at 0.
        std::vector<unsigned> marks;
    } cases[] = {
        {"\"C:\\Program Files\\Tresorio.exe\" /backup", {"C:\\Program Files\\Tresorio.exe", "/backup"}, {1, 0}},
        {"prog /filename:\"C:\\My Backups\\a.7z\"", {"prog", "/filename:\"C:\\My Backups\\a.7z\""}, {0, 0}},
        {"prog   /a    /b  ", {"prog", "/a", "/b"}, {0, 0, 0}},
        {"prog \"\" x", {"prog", "", "x"}, {0, 1, 0}},
        {"prog \"a \"\"b\"\" c\"", {"prog", "a \"b\" c"}, {0, 1}},
        // Unbalanced quotes: the rest of the line is one value, kept as written.
        {"prog \"a b", {"prog", "\"a b"}, {0, 1}},
        {"prog a\"b c\" d", {"prog", "a\"b c\"", "d"}, {0, 0, 0}},
        {"prog \"", {"prog", "\""}, {0, 1}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        TCommandParams p(c.line);
        EXPECT_EQ(Values(p), c.values) << c.line;
        // Runs over the expected marks; the number of values is already checked by the comparison
        // above.
        for (size_t i = 0; i < c.marks.size(); ++i) EXPECT_EQ(p.CellOpts(static_cast<int>(i)), c.marks[i]) << c.line;
    }
}

TEST(ValuesToData, BaseClassOptions) {
    TValuesToDataBase v;
    // The base class splits at commas and takes the single quote as qualifier: a comma inside
    // quotes does not split, a doubled quote becomes one, and two commas in a row give an empty
    // value.
    v.ProcessText("a,'b,c',,'it''s',NULL");
    EXPECT_EQ(Values(v), (std::vector<std::string>{"a", "b,c", "", "it's", "NULL"}));
    EXPECT_FALSE(v.IsEmpty());
    // With these options the five earlier values stay, the bare NULL is added as an empty string
    // and 'x' keeps its quotes, which makes seven. Deleting the first leaves six.
    v.DataOptions = vtdNullWithoutQuoteAsNullString | vtdDontEraseBefore | vtdDontProcessQualifier;
    v.ProcessText("NULL,'x'");
    EXPECT_EQ(Values(v), (std::vector<std::string>{"a", "b,c", "", "it's", "NULL", "", "'x'"}));
    v.Delete(0);
    EXPECT_EQ(v.Count(), 6);
    EXPECT_EQ(v.Value(0), "b,c");
    // An index past the end gives an empty string, not an error.
    EXPECT_EQ(v.Value(99), "");

    TValuesToData styled;
    // Trimming takes the blanks around "a", and the line break inside the second value shrinks
    // from CR LF to a single CR.
    styled.ToTextFieldStyles = ttfsTrim | ttfsConvertCRLF;
    styled.ProcessText(" a ,b\r\nc");
    EXPECT_EQ(Values(styled), (std::vector<std::string>{"a", "b\rc"}));

    TValuesToDataBase named;
    // Values of the form name=value are looked up by name without regard to case. The multiple
    // lookup passes over names that are not there, and an integer lookup falls back to its default
    // when the text is no number, as with "y1".
    named.ProcessText("Port=5,Host=x,Bad=y1");
    EXPECT_EQ(named.ValueStrDef("host", "-"), "x");
    EXPECT_EQ(named.ValueStrDef("none", "-"), "-");
    EXPECT_EQ(named.ValueStrDefMulti({"none", "PORT"}, "-"), "5");
    EXPECT_EQ(named.ValueIntDef("port", 0), 5);
    EXPECT_EQ(named.ValueIntDef("bad", 7), 7);
    EXPECT_EQ(named.GetSepText(), "Port=5,Host=x,Bad=y1");

    std::vector<std::string> other;
    // While a link is set, parsed values go to the linked vector and the object's own three stay
    // untouched; they are back once the link is removed.
    named.SetDataLink(&other);
    named.ProcessText("q");
    EXPECT_EQ(other, std::vector<std::string>{"q"});
    named.SetDataLink(nullptr);
    EXPECT_EQ(named.Count(), 3);
}

// The decoding type decides what counts as a match: gctFull takes any text but an empty one,
// gctSwitch needs a leading "/" or "-" and keeps a colon as part of the name, and
// gctSwitchWithValue also needs a separator. One object is reused, so each check of a name or
// value reads the latest decoding.
TEST(CmdPar, Decoding) {
    TCmdPar p;
    EXPECT_FALSE(p.Decode("", 0, gctFull));
    EXPECT_TRUE(p.Decode("x:y", 0, gctFull));
    EXPECT_EQ(p.CmdName, "x:y");
    EXPECT_FALSE(p.Decode("backup", 0, gctSwitch));
    EXPECT_TRUE(p.Decode("/backup:x", 0, gctSwitch));
    EXPECT_EQ(p.CmdName, "backup:x");
    EXPECT_FALSE(p.Decode("/filename", 0, gctSwitchWithValue));
    EXPECT_TRUE(p.Decode("/x:a:b", 0, gctSwitchWithValue));
    EXPECT_EQ(p.CmdName, "x");
    EXPECT_EQ(p.CmdValue, "a:b");
    EXPECT_TRUE(p.Decode("-x:a=b", 0, gctSwitchWithValue));  // "=" wins over ":"
    EXPECT_EQ(p.CmdName, "x:a");
    EXPECT_EQ(p.CmdValue, "b");
    EXPECT_TRUE(p.Decode("/f:\"a \"\"b\"\"\"", 0, gctSwitchWithValue));
    EXPECT_EQ(p.CmdValue, "a \"b\"");
    // With dcoOldHasTextQual the quotes around the value are left in place, where the decoding
    // before removed them and halved the doubled ones.
    EXPECT_TRUE(p.Decode("/f:\"a\"", dcoOldHasTextQual, gctSwitchWithValue));
    EXPECT_EQ(p.CmdValue, "\"a\"");
    EXPECT_TRUE(p.MatchCmd("F"));
    EXPECT_FALSE(p.MatchCmd("F", clCaseSensitive));
    EXPECT_EQ(p.OriginalValue, "/f:\"a\"");
}

TEST(CmdLine, Switches) {
    struct Case {
        const char* args;
        bool backup;
    } cases[] = {{"/backup", true},   {"-BACKUP", true}, {"/Backup", true},  {"-Backup", true},
                 {"/backup:yes", false}, {"backup", false}, {"/backupx", false}, {"", false}};
    for (const auto& c : cases) {
        // The "prog" in front matters, because the first value is taken as the program and is not
        // searched.
        TCmdLineQV cl(std::string("prog ") + c.args);
        EXPECT_EQ(cl.IsThereSwitch("backup"), c.backup) << c.args;
    }
    TCmdLineQV cl("/backup /x");  // value 0 is the program, never a switch
    EXPECT_FALSE(cl.IsThereSwitch("backup"));
    EXPECT_TRUE(cl.IsThereSwitch("x"));
    EXPECT_FALSE(cl.IsThereSwitch(""));
}

TEST(CmdLine, FileValue) {
    struct Case {
        const char* line;
        bool found;
        const char* file;
    } cases[] = {
        {"prog /filename=C:\\a.7z", true, "C:\\a.7z"},
        {"prog /filename:C:\\a.7z", true, "C:\\a.7z"},
        {"prog /filename:\"C:\\My Backups\\a.7z\"", true, "C:\\My Backups\\a.7z"},
        {"prog \"/filename:C:\\My Backups\\a.7z\"", true, "C:\\My Backups\\a.7z"},
        {"prog -FileName=/srv/b.7z /filename=second", true, "/srv/b.7z"},
        {"prog /filename:", true, ""},
        // A folder's last delimiter before the closing quote is a delimiter.
        {"prog /filename:\"X:\\dir\\\" /verify", true, "X:\\dir\\"},
        {"prog /filename", false, ""},
        {"prog filename:x", false, ""},
    };
    for (const auto& c : cases) {
        TCmdLineQV cl(c.line);
        // Starts with junk to prove that a failed lookup empties the value instead of leaving the
        // caller's old text.
        std::string value = "junk";
        EXPECT_EQ(cl.GetCmdValueEx("filename", value), c.found) << c.line;
        EXPECT_EQ(value, c.file) << c.line;
        EXPECT_EQ(cl.IsThereValue("FILENAME"), c.found) << c.line;
        // The default stands in only for a missing value: "/filename:" is found and gives an empty
        // string, not "def".
        EXPECT_EQ(cl.GetCmdValue("filename", "def"), c.found ? c.file : "def") << c.line;
    }
}

TEST(CmdLine, IntegerValues) {
    // Text that is no number and an empty value both give the caller's default, just as a missing
    // name does: "/e:" with default 9 gives 9.
    TCmdLineQV cl("prog /closewait:abc /monitor:2 /n=-4 /e:");
    EXPECT_EQ(cl.GetCmdValueI("closewait", 0), 0);
    EXPECT_EQ(cl.GetCmdValueI("monitor", 0), 2);
    EXPECT_EQ(cl.GetCmdValueI("n", 0), -4);
    EXPECT_EQ(cl.GetCmdValueI("e", 9), 9);
    EXPECT_EQ(cl.GetCmdValueI("missing", 9), 9);
}

TEST(CmdLine, Help) {
    for (const char* line : {"p /?", "p -?", "p /h", "p /HELP", "p /backup /?"})
        EXPECT_TRUE(TCmdLineQV(line).IsThereSwitchHelp()) << line;
    // A longer name, a value after the name or a missing switch sign is no request for help.
    for (const char* line : {"p", "p /hh", "p /help:x", "p ?"}) EXPECT_FALSE(TCmdLineQV(line).IsThereSwitchHelp()) << line;
}

TEST(CmdLine, Positions) {
    TCmdLineQV cl("\"/opt/my app/tresorio\" first /sw \"se cond\" -x third");
    // Counts leave out the program. With true, switches are passed over as well, so "first", "se
    // cond" and "third" remain and index 2 moves from "/sw" to "se cond". Index 0 is the program
    // either way.
    EXPECT_EQ(cl.ParamCountQV(), 5);
    EXPECT_EQ(cl.ParamCountQV(true), 3);
    EXPECT_EQ(cl.ParamStrQV(0), "/opt/my app/tresorio");
    EXPECT_EQ(cl.ParamStrQV(0, true), "/opt/my app/tresorio");
    EXPECT_EQ(cl.ParamStrQV(2), "/sw");
    EXPECT_EQ(cl.ParamStrQV(2, true), "se cond");
    EXPECT_EQ(cl.ParamStrQV(3, true), "third");
    EXPECT_EQ(cl.ParamStrQV(4, true), "");
    EXPECT_EQ(cl.ParamStrQV(-1), "");
    EXPECT_EQ(cl.ParamStrQV(99), "");
    EXPECT_EQ(cl.GetCommandLineParamsOnly(), "first /sw \"se cond\" -x third");
    EXPECT_EQ(cl.GetCommandLineFull(), "\"/opt/my app/tresorio\" first /sw \"se cond\" -x third");
    EXPECT_EQ(cl.Params().GetParamDef(1, cgpoTextQualIfNeed, "d"), "first");
    EXPECT_EQ(cl.Params().GetParamDef(9, 0, "d"), "d");
    EXPECT_EQ(cl.Params().GetParams(99), "");
}

TEST(CmdLine, ReplacingTheContent) {
    TCmdLineQV cl("/usr/bin/tresorio /a");
    // Replaces the parameters but keeps the program, while SetCommandLine below replaces the
    // program too.
    cl.SetCmdParams("/backup \"/filename:/tmp/x y.7z\"");
    EXPECT_EQ(cl.ParamStrQV(0), "/usr/bin/tresorio");
    EXPECT_TRUE(cl.IsThereSwitch("backup"));
    EXPECT_FALSE(cl.IsThereSwitch("a"));
    EXPECT_EQ(cl.GetCmdValue("filename"), "/tmp/x y.7z");
    cl.SetCommandLine("other /restore");
    EXPECT_EQ(cl.ParamStrQV(0), "other");
    EXPECT_TRUE(cl.IsThereSwitch("restore"));

    TCommandParams p("prog a b c");
    // The index is the first value to be replaced: 2 keeps "prog" and "a", drops "b" and "c", and
    // adds the newly split text. With 0 nothing is kept.
    p.SetParamsEx("x  y", 2);
    EXPECT_EQ(Values(p), (std::vector<std::string>{"prog", "a", "x", "y"}));
    p.SetParamsEx("z", 0);
    EXPECT_EQ(Values(p), (std::vector<std::string>{"z"}));
    // The text is added as one value without splitting, and joining the values puts quotes around
    // it so that it would parse back as one.
    p.AddParam("with blank");
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.GetParams(0), "z \"with blank\"");
    EXPECT_EQ(p.GetParamCountEx(false), 2);
}

TEST(CmdLine, ProcessCommandLineRoundTrips) {
    // Joining must quote so that the parser gives back the same values, including blanks, inner
    // quotes and an empty argument. Six arguments make a count of 5, since the program is not
    // counted.
    std::vector<std::string> args{"/usr/bin/tresorio-cli", "/backup", "/filename:/srv/My Backups/a.7z",
                                  "say \"hi\"", "", "-x=1"};
    TCmdLineQV cl(JoinCommandLine(args));
    ASSERT_EQ(cl.ParamCountQV(), 5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cl.ParamStrQV(i), args[i]) << i;
    EXPECT_EQ(cl.GetCmdValue("filename"), "/srv/My Backups/a.7z");
}

TEST(CmdLine, ProcessWideParser) {
    // The parser is shared by the whole process. A reset with text puts that line in its place, a
    // reset without text returns to the real command line, so later tests do not see "/debug".
    ResetCmdLineQV("prog /debug");
    EXPECT_TRUE(CmdLineQV().IsThereSwitch("debug"));
    ResetCmdLineQV();
    // Made from this test's own command line: program first.
    EXPECT_EQ(CmdLineQV().ParamStrQV(0), ExecutablePath());
    EXPECT_FALSE(CmdLineQV().IsThereSwitch("debug"));
    ResetCmdLineQV();
}

}  // namespace
}  // namespace tresorio
