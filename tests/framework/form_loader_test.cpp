/*
 * Checks how window placements are saved, restored and overridden from the command line, using a
 * fake window instead of a real one. A loader reads position, size and state through
 * IFormPlacement and stores them in Forms.ini or in the registry; a load on a fresh window applies
 * them again. Folders, command line and program defaults are shared by the whole process, so the
 * fixture prepares the first two before its tests and resets all three afterwards. The last test
 * covers the in-memory ini file, its change events and its checksum by itself.
 */
#include "framework/form_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/cmdline.h"
#include "framework/data_ini_file.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/settings.h"
#include "framework/settings_defaults.h"
#include "support/memory_registry.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;
using namespace tresorio;

namespace {

// A window on fake monitors.
class FakeWindow : public IFormPlacement {
public:
    std::string name = "MainForm";
    TRectQV rect{100, 50, 800, 600};
    TWindowStateQV state = TWindowStateQV::wsNormal;
    bool visible = true, designed = true;
    // Stays -1 until SetBorderStyle is called, so a test can tell that no style was applied.
    int border = -1;
    // The second monitor starts at x = 1920, right of the first, so a left edge of 2000 lies on
    // it.
    std::vector<TMonitorQV> monitors{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 1024}, false}};

    std::string FormName() const override { return name; }
    TRectQV NormalRect() const override { return rect; }
    void SetNormalRect(const TRectQV& r) override { rect = r; }
    // A frame of 8 pixels and a title bar of 30.
    TRectQV ClientRect() const override { return {rect.left + 8, rect.top + 30, rect.width - 16, rect.height - 38}; }
    TWindowStateQV WindowState() const override { return state; }
    void SetWindowState(TWindowStateQV s) override { state = s; }
    bool Visible() const override { return visible; }
    bool PositionIsDesigned() const override { return designed; }
    void SetBorderStyle(int style) override { border = style; }
    std::vector<TMonitorQV> Monitors() const override { return monitors; }
};

using test::ReadText;

class FormLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir);
        // These folders put LocalData, and with it Forms.ini, inside the temporary tree; the name
        // Tresorio comes back in the registry key.
        InitStandardFolders({(dir / "tresorio").string(), "Tresorio", dir.string(), dir.string()});
        ResetCmdLineQV("tresorio");
    }
    void TearDown() override {
        ResetStandardFolders();
        ResetCmdLineQV();
        ApplicationQVDefaults().Clear();
    }
    std::string FormsIni() const { return (dir / "LocalData/Forms.ini").string(); }
    test::TempTree tree;
    // Needs tree to be built first, so it must stay declared below it.
    fs::path dir = tree.Path("root");
};

}  // namespace

TEST_F(FormLoaderTest, SaveThenLoadRestoresThePlacement) {
    FakeWindow w;
    w.rect = {2000, 100, 640, 480};
    TFormLoader saver;
    saver.SaveForm(w);
    // Monitors are numbered from 0, so the window at x = 2000 is stored with Monitor=1.
    EXPECT_EQ(ReadText(FormsIni()),
              "[Forms\\MainForm]\r\nWindowState=0\r\nVisible=1\r\nLeft=2000\r\nTop=100\r\nWidth=640\r\n"
              "Height=480\r\nMonitor=1\r\n");
    FakeWindow fresh;
    TFormLoader loader;
    loader.LoadForm(fresh);
    EXPECT_EQ(fresh.rect, w.rect);
    EXPECT_EQ(fresh.state, TWindowStateQV::wsNormal);
}

TEST_F(FormLoaderTest, WindowStates) {
    struct Case {
        const char* saved;
        TWindowStateQV before, want;
    };
    const Case cases[] = {
        {"2", TWindowStateQV::wsNormal, TWindowStateQV::wsMaximized},
        {"1", TWindowStateQV::wsNormal, TWindowStateQV::wsNormal},  // minimised is not restored
        {"0", TWindowStateQV::wsMaximized, TWindowStateQV::wsNormal},
    };
    for (const Case& c : cases) {
        WriteIniValue("Forms\\MainForm", "WindowState", std::string(c.saved), FormsIni());
        FakeWindow w;
        w.state = c.before;
        TFormLoader().LoadForm(w);
        EXPECT_EQ(w.state, c.want) << c.saved;
    }
    // A maximised window saved and loaded again comes back maximised.
    FakeWindow max;
    max.state = TWindowStateQV::wsMaximized;
    TFormLoader l;
    // The last row left WindowState=0 in the file. This option writes whether or not the placement
    // counts as changed.
    l.FormLoaderOptions = floIgnoreChanged;
    l.SaveForm(max);
    FakeWindow back;
    TFormLoader().LoadForm(back);
    EXPECT_EQ(back.state, TWindowStateQV::wsMaximized);
}

TEST_F(FormLoaderTest, PositionOnAMonitorThatIsGoneGoesToOrigin) {
    FakeWindow w;
    w.rect = {2000, 100, 640, 480};  // on the second monitor
    TFormLoader().SaveForm(w);
    FakeWindow one;
    // With the second monitor gone, nothing of the window at x = 2000 is in view. It moves to the
    // origin but keeps its size.
    one.monitors.pop_back();
    TFormLoader().LoadForm(one);
    EXPECT_EQ(one.rect, (TRectQV{0, 0, 640, 480}));
    // Barely visible (20 pixels) counts as gone too; 21 pixels stays.
    WriteIniValue("Forms\\MainForm", "Left", std::string("1900"), FormsIni());
    // The one monitor left is 1920 wide: an edge at 1900 shows 1920 - 1900 = 20 pixels, an edge at
    // 1899 shows 21.
    TFormLoader().LoadForm(one);
    EXPECT_EQ(one.rect.left, 0);
    WriteIniValue("Forms\\MainForm", "Left", std::string("1899"), FormsIni());
    TFormLoader().LoadForm(one);
    EXPECT_EQ(one.rect.left, 1899);
}

TEST_F(FormLoaderTest, UnchangedPlacementIsNotWrittenAgain) {
    FakeWindow w;
    TFormLoader loader;
    loader.LoadForm(w);  // nothing stored: the checksum is of the current placement
    loader.SaveForm(w);
    EXPECT_FALSE(fs::exists(FormsIni()));
    w.rect.left = 10;
    loader.SaveForm(w);
    ASSERT_TRUE(fs::exists(FormsIni()));
    // Removed so that a later write can be seen by the file coming back.
    fs::remove(FormsIni());
    w.visible = false;  // visibility alone is no change
    loader.SaveForm(w);
    EXPECT_FALSE(fs::exists(FormsIni()));
    loader.FormLoaderOptions = floIgnoreChanged;
    loader.SaveForm(w);
    EXPECT_TRUE(fs::exists(FormsIni()));
}

TEST_F(FormLoaderTest, SwitchesOfTheFormsSection) {
    // The values 0, ne and no all switch off. ReadRect leaves the position alone while the state
    // is still read, and WriteState also covers Visible.
    WriteIniValue("Forms", "ReadRect", std::string("0"), FormsIni());
    WriteIniValue("Forms", "WriteMonitor", std::string("ne"), FormsIni());
    WriteIniValue("Forms", "WriteState", std::string("no"), FormsIni());
    WriteIniValue("Forms\\MainForm", "Left", std::string("300"), FormsIni());
    WriteIniValue("Forms\\MainForm", "WindowState", std::string("2"), FormsIni());
    FakeWindow w;
    TFormLoader loader;
    loader.LoadForm(w);
    EXPECT_EQ(w.rect.left, 100);
    EXPECT_EQ(w.state, TWindowStateQV::wsMaximized);
    w.rect.left = 5;
    loader.SaveForm(w);
    std::string text = ReadText(FormsIni());
    EXPECT_NE(text.find("Left=5"), std::string::npos);
    // The line end in front keeps WriteMonitor=, which is in the file too, from matching.
    EXPECT_EQ(text.find("\nMonitor="), std::string::npos);
    EXPECT_EQ(text.find("Visible="), std::string::npos);
}

TEST_F(FormLoaderTest, CentredTheFirstTimeAndLeftAloneWhenTheToolkitCentres) {
    FakeWindow w;
    TFormLoader().LoadForm(w, lfCenterFormFirstTime);
    // Centred on the first monitor: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(w.rect, (TRectQV{560, 240, 800, 600}));
    WriteIniValue("Forms\\MainForm", "Left", std::string("3000"), FormsIni());
    FakeWindow centred;
    centred.designed = false;
    TFormLoader().LoadForm(centred);
    EXPECT_EQ(centred.rect.left, 100);
}

TEST_F(FormLoaderTest, CommandLineSwitches) {
    WriteIniValue("Forms\\MainForm", "Left", std::string("300"), FormsIni());
    // Switches are accepted with a slash or a dash, and in upper or lower case.
    ResetCmdLineQV("tresorio /noloadform -NOSAVEFORM");
    TFormLoader loader;
    loader.InitOptionsFromCmdLine();
    FakeWindow w;
    loader.LoadForm(w);
    EXPECT_EQ(w.rect.left, 100);
    w.rect.left = 7;
    loader.SaveForm(w);
    EXPECT_EQ(ReadText(FormsIni()).find("Left=7"), std::string::npos);

    ResetCmdLineQV("tresorio /formpos:10,20,300,200,3");
    FakeWindow p;
    TFormLoader().LoadForm(p, lfAllowCommandLinePos);
    EXPECT_EQ(p.rect, (TRectQV{10, 20, 300, 200}));
    EXPECT_EQ(p.border, 3);
    FakeWindow q;
    TFormLoader().LoadForm(q);  // without lfAllowCommandLinePos the ini wins
    EXPECT_EQ(q.rect.left, 300);
}

// A percentage is taken of the monitor and shifted by its origin, while pixel values stay as they
// are. On monitor 1 (1280 x 1024 at x = 1920) 10 percent gives left 1920 + 128 = 2048 and top 102.
// A missing width or height comes from the client area's 784 : 562, so height 281 gives width 392.
// With nothing given, the window takes the client area's position and the monitor's full size.
TEST(FormPosTest, CommandLinePlacement) {
    struct Case {
        const char* formpos;
        const char* monitor;
        TRectQV want;
        int border;
    };
    // The window: 800 x 600 at 100, 50; client area 784 x 562 at 108, 80.
    const Case cases[] = {
        {"10,20,300,200", "", {10, 20, 300, 200}, -1},
        {"10%,50%,50%,25%", "", {192, 540, 960, 270}, -1},
        {"10,10,50,50,,1,1", "", {2048, 102, 640, 512}, -1},  // percentages of monitor 1
        {"0,0,50%,50%", "1", {0, 0, 640, 512}, -1},
        {"0,0,50%,50%", "7", {0, 0, 960, 540}, -1},           // no monitor 7: the window's own
        {",,784", "", {108, 80, 784, 562}, -1},               // height from the client's aspect ratio
        {"5,5,,281", "", {5, 5, 392, 281}, -1},
        {"", "", {108, 80, 1920, 1080}, -1},
        {"1,2,3,4,9", "", {1, 2, 3, 4}, -1},                   // no border style 9
        {"1,2,3,4,0", "", {1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        FakeWindow w;
        TFormLoader::ApplyCommandLinePlacement(w, c.formpos, c.monitor);
        EXPECT_EQ(w.rect, c.want) << c.formpos << " / " << c.monitor;
        EXPECT_EQ(w.border, c.border) << c.formpos;
    }
}

TEST_F(FormLoaderTest, PlacementsInTheRegistry) {
    test::ScopedMemoryRegistry mem;
    // TearDown clears this default again; otherwise later tests would save to the registry as
    // well.
    ApplicationQVDefaults().SaveFormsDestination = TSaveFormsDestination::sfdRegIniData;
    FakeWindow w;
    w.rect = {33, 44, 500, 400};
    TFormLoader().SaveForm(w);
    EXPECT_FALSE(fs::exists(FormsIni()));
    std::string text;
    EXPECT_TRUE(mem.registry.ReadString(TRegRoot::HKEY_CURRENT_USER, "SOFTWARE\\QVAPPS\\Tresorio\\Forms\\MainForm",
                                        "Left", text));
    EXPECT_EQ(text, "33");
    FakeWindow back;
    TFormLoader().LoadForm(back);
    EXPECT_EQ(back.rect, w.rect);
}

TEST_F(FormLoaderTest, AFailedSaveIsLoggedNotRaised) {
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // save needs a folder of that name.
    std::ofstream(dir / "LocalData") << "a file where the folder should be";
    GlobalLogClearLastLines();
    FakeWindow w;
    TFormLoader().SaveForm(w);
    bool logged = false;
    for (const std::string& line : GlobalLogLastLines()) logged = logged || line.find("WrFrmINI") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(DataIniFileTest, ChangesAndChecksum) {
    // The well-known check value of the common CRC-32 for these nine digits.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    TDataIniFile d;
    EXPECT_EQ(d.DataCRC(), 0u);
    int events = 0;
    d.OnDataChanged = [&](TDataIniFile&, bool&) { ++events; };
    d.WriteString("A", "k", "v");
    EXPECT_TRUE(d.DataChanged);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(d.Data(), "[A]\r\nk=v\r\n");
    EXPECT_EQ(d.DataCRC(), Crc32("[A]\r\nk=v\r\n"));
    d.DataChanged = false;
    d.WriteString("a", "K", "v");  // the same text: no change
    EXPECT_FALSE(d.DataChanged);
    EXPECT_EQ(events, 1);
    // Both handlers run for a change. This one sets the ignore flag, so the count goes up but
    // DataChanged stays false.
    d.OnDataChangedObj = [](TDataIniFile&, bool& ignore) { ignore = true; };
    d.DeleteKey("A", "k");
    EXPECT_FALSE(d.DataChanged);  // the handler asked to ignore it
    EXPECT_EQ(events, 2);
    d.SetData("[B]\r\nx=1\r\n");
    // Replacing the whole text raises no event, unlike a changed value, a deleted key or an erased
    // section.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(d.ReadInteger("b", "X", 0), 1);
    EXPECT_TRUE(d.ReadBool("b", "x", false));
    d.EraseSection("B");
    EXPECT_EQ(events, 3);
    EXPECT_EQ(d.Data(), "");
}
