// The system's handler on POSIX is xdg-open: found on the PATH, started in
// the background with the document, and its absence told as ENOENT.
#include "platform/open_document.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(OpenDocumentTest, XdgOpenGetsTheDocumentAndItsAbsenceIsTold) {
    test::TempTree t;
    t.File("doc/navod a.html", "<html></html>");
    t.File("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                           "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
    t.Mode("bin/xdg-open", 0755);
    {
        test::ScopedEnvironment env{{"PATH", t.Path("bin") + ":/usr/bin:/bin"}};
        int sysError = 0;
        ASSERT_TRUE(OpenWithSystemHandler(t.Path("doc/navod a.html"), sysError));
        // The handler runs on its own: its work shows a moment later.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(t.Path("bin/opened")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(test::ReadText(t.Path("bin/opened")), t.Path("doc/navod a.html"));
    }
    test::ScopedEnvironment env{{"PATH", t.Path("doc")}};
    int sysError = 0;
    EXPECT_FALSE(OpenWithSystemHandler(t.Path("doc/navod a.html"), sysError));
    EXPECT_EQ(sysError, ENOENT);
}

}  // namespace
}  // namespace tresorio
