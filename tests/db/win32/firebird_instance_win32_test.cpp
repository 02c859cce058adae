// The switch of the Firebird instance service between the tool folders of
// the two Firebird generations with the installer of the Windows demo
// installation (tests/helpers/win32/instsvc.cpp) and a real service in the
// system's service manager: test_service copied as firebird.exe into both
// folders. The service's name is the product's own, so the program runs in a
// Wine prefix of its own (tests/run_under_wine.sh --own-prefix).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/firebird_instance.h"
#include "db/korvi_server.h"
#include "db/service_control.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/service_manager.h"
#include "platform/text.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

std::string Helper(const std::string& name) { return std::string(TRESORIO_BINARY_DIR) + "/tests/helpers/" + name; }

class FirebirdInstanceSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(IsServiceInstalled(kKorviFbServerInstance)) << "left over from an earlier run";
        dir = tree.Path("prog/");
        for (const char* generation : {"bin", "30"}) {
            const std::string tools = ToolFolder(generation);
            ASSERT_TRUE(FsCreateDirs(tools));
            ASSERT_TRUE(FsCopyFile(Helper("instsvc.exe"), tools + "instsvc.exe", false));
            ASSERT_TRUE(FsCopyFile(Helper("test_service.exe"), tools + "firebird.exe", false));
        }
    }
    void TearDown() override {
        if (IsServiceInstalled(kKorviFbServerInstance)) StopServiceWait(ProcessCancel(), nullptr, kKorviFbServerInstance, true, true);
    }
    std::string ToolFolder(const std::string& generation) const {
        return dir + SlashesToNative("Firebird/" + generation + "/");
    }
    bool Switch(int target) {
        lines.clear();
        return SwitchFirebirdInstance(&err, dir, target, [this](const std::string& l) { lines.push_back(l); });
    }
    // The folder the instance service now runs from, and that it runs.
    void RunsFrom(const std::string& generation) {
        EXPECT_TRUE(SameText(GetServiceBinaryPath(kKorviFbServerInstance), ToolFolder(generation) + "firebird.exe"))
            << GetServiceBinaryPath(kKorviFbServerInstance);
        EXPECT_TRUE(IsServiceRunning(kKorviFbServerInstance));
    }

    test::TempTree tree;
    std::string dir;
    TErr err;
    std::vector<std::string> lines;
};

// Installed from nothing (the stop and removal of the other generation fail
// and the switch goes on), moved to the other folder and back, and left
// alone where it already is.
TEST_F(FirebirdInstanceSwitch, MovesTheRealServiceBetweenTheFolders) {
    ASSERT_TRUE(Switch(1)) << err.EStr();
    RunsFrom("bin");
    ASSERT_TRUE(Switch(2)) << err.EStr();
    EXPECT_EQ(lines, (std::vector<std::string>{"Zastavení služby FirebirdServerKorviInstance 2.5",
                                               "Odinstalace služby FirebirdServerKorviInstance 2.5",
                                               "Instalace služby FirebirdServerKorviInstance 3.0",
                                               "Spuštění služby FirebirdServerKorviInstance 3.0"}));
    RunsFrom("30");
    ASSERT_TRUE(Switch(2)) << err.EStr();
    EXPECT_EQ(lines, (std::vector<std::string>{"Služba FirebirdServerKorviInstance 3.0 už je nainstalovaná"}));
    RunsFrom("30");
    ASSERT_TRUE(Switch(1)) << err.EStr();
    RunsFrom("bin");
    EXPECT_FALSE(err.IsError()) << err.EStr();
}

}  // namespace
}  // namespace tresorio
