// F1's guide: the installed navod/navod.html beside the program handed to
// the system's handler, and a line naming the file when it is missing or no
// program could be started for it.
#include "app/guide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/korvi_tresorio.h"
#include "framework/err.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace tresorio {
namespace {

TEST(GuideTest, TheInstalledGuideIsOpenedAndAMissingOneIsNamed) {
    test::ProgramFolder folder;
    test::RecordingView view;
    TKorviTresorio window(view);
    const std::string guide = folder.Tree().Path("Prog/navod/navod.html");
    std::vector<std::string> opened;
    int failWith = 0;
    auto opener = [&](const std::string& path, int& sysError) {
        opened.push_back(path);
        sysError = failWith;
        return failWith == 0;
    };

    EXPECT_FALSE(OpenGuide(window, opener));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(view.Lines(), std::vector<std::string>{"Návod nebyl nalezen: " + guide});

    view.text.clear();
    folder.Tree().File("Prog/navod/navod.html", "<html></html>");
    EXPECT_TRUE(OpenGuide(window, opener));
    EXPECT_EQ(opened, std::vector<std::string>{guide});
    EXPECT_EQ(view.text, "");

    failWith = 2;
    EXPECT_FALSE(OpenGuide(window, opener));
    EXPECT_EQ(view.Lines(), std::vector<std::string>{"Návod " + guide + " nelze otevřít: " + SysErrorText(2)});
}

}  // namespace
}  // namespace tresorio
