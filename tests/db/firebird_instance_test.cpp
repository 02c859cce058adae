// Switching the product's Firebird instance service between the tool folders
// of the two Firebird generations, with stand-in installers.
#include "db/firebird_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "db/korvi_server.h"
#include "support/fake_clock.h"
#include "support/fake_service_manager.h"
#include "support/instsvc_standin.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

TEST(FirebirdVersionClass, Table) {
    struct Case {
        const char* version;
        int cls;
    } cases[] = {{"", 0}, {"1.0", 1}, {"4.99.65535.65535", 1}, {"garbage", 1}, {"5.0.0.0", 2}, {"5", 2}, {"12.1", 2}};
    for (const Case& c : cases) EXPECT_EQ(FirebirdVersionClass(c.version), c.cls) << c.version;
}

class SwitchFirebirdTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tree.Path("prog/");
        test::MakeInstsvcStandIns(dir);
        test::RunStandInsInRealTime(clock.clock);
    }
    // The instance service installed from `generation` ("bin" or "30").
    void InstalledFrom(const std::string& generation) {
        // The path in the command line is what distinguishes the generations. Tests call this
        // again after a switch to state the new registration themselves.
        services.manager.Add(kKorviFbServerInstance, kServiceRunning).commandLine =
            "\"" + dir + SlashesToNative("Firebird/" + generation + "/firebird") + "\" -s";
    }
    // Target 1 is the "bin" folder and 2 the "30" folder. Lines and errors pile up over several
    // calls unless a test clears them.
    bool Switch(int target) {
        return SwitchFirebirdInstance(&err, dir, target, [this](const std::string& l) { lines.push_back(l); });
    }
    std::string Runs() { return test::ReadText(dir + "instsvc.log"); }

    test::TempTree tree;
    test::ScopedFakeClock clock;
    test::ScopedFakeServiceManager services;
    std::string dir;
    TErr err;
    std::vector<std::string> lines;
};

TEST_F(SwitchFirebirdTest, FourRunsInOrderThenTwoSeconds) {
    InstalledFrom("bin");
    // The waits on the runs sleep in short slices, however long a run takes.
    std::vector<uint64_t> sleeps;
    // The hook receives the total slept so far, so the previous total is subtracted: totals of
    // 100, 200 and 2200 would be recorded as 100, 100 and 2000.
    clock.clock.onSleep = [&sleeps, before = uint64_t(0)](uint64_t slept) mutable {
        sleeps.push_back(slept - std::exchange(before, slept));
    };
    EXPECT_TRUE(Switch(2));
    // The hook refers to a local vector, while the clock belongs to the fixture and outlives it.
    clock.clock.onSleep = nullptr;
    EXPECT_EQ(lines, (std::vector<std::string>{"Zastavení služby FirebirdServerKorviInstance 2.5",
                                               "Odinstalace služby FirebirdServerKorviInstance 2.5",
                                               "Instalace služby FirebirdServerKorviInstance 3.0",
                                               "Spuštění služby FirebirdServerKorviInstance 3.0"}));
    // The old folder's tool stops and removes the service before the new folder's tool installs
    // and starts it. Only the "bin" install takes -superserver.
    EXPECT_EQ(Runs(), "bin stop -n KorviInstance\nbin remove -z -n KorviInstance\n"
                      "30 install -auto -guardian -z -n KorviInstance\n30 start -n KorviInstance\n");
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.back(), 2000u);
    // The closing pause is the single long sleep; a wait on a run that slept a second or more at
    // once would raise the count.
    EXPECT_EQ(std::count_if(sleeps.begin(), sleeps.end(), [](uint64_t ms) { return ms >= 1000; }), 1);
    EXPECT_FALSE(err.IsError());

    // Emptied so that the log holds the runs of the switch back alone.
    tree.File("prog/instsvc.log", "");
    InstalledFrom("30");
    EXPECT_TRUE(Switch(1));
    EXPECT_EQ(Runs(), "30 stop -n KorviInstance\n30 remove -z -n KorviInstance\n"
                      "bin install -auto -superserver -guardian -z -n KorviInstance\nbin start -n KorviInstance\n");
}

TEST_F(SwitchFirebirdTest, AlreadyInstalledOnlySaysSo) {
    InstalledFrom("30");
    EXPECT_TRUE(Switch(2));
    EXPECT_EQ(lines, (std::vector<std::string>{"Služba FirebirdServerKorviInstance 3.0 už je nainstalovaná"}));
    EXPECT_EQ(Runs(), "");
    EXPECT_EQ(clock.clock.Slept(), 0u);
}

TEST_F(SwitchFirebirdTest, MissingToolsAndFailingRuns) {
    InstalledFrom("bin");
    EXPECT_FALSE(Switch(0));  // no such generation
    EXPECT_EQ(Runs(), "");
    std::remove(test::InstsvcStandIn(dir, "30").c_str());
    // The missing new tool is noticed although the old one is still there to run.
    EXPECT_FALSE(Switch(2));
    EXPECT_EQ(err.XLastError(), 103);
    err.ClearError();
    EXPECT_TRUE(Switch(1));  // already there: the 3.0 tool is not needed
    err.ClearError();
    // Now even target 1, where the service already is, fails: the target's own tool has to exist
    // in any case.
    std::remove(test::InstsvcStandIn(dir, "bin").c_str());
    EXPECT_FALSE(Switch(2));
    EXPECT_FALSE(Switch(1));
    EXPECT_EQ(err.XLastError(), 103);
}

TEST_F(SwitchFirebirdTest, FirstFailingRunEndsTheSwitch) {
    // The runner's success is a completed run, whatever the installer's exit code.
    test::MakeInstsvcStandIns(dir, 3);
    InstalledFrom("30");
    EXPECT_TRUE(Switch(1));
    tree.File("prog/instsvc.log", "");
    // The new generation's installer cannot run: the old one is already removed.
    test::MakeUnrunnable(test::InstsvcStandIn(dir, "30"));
    InstalledFrom("bin");
    EXPECT_FALSE(Switch(2));
    // The log ends after the removal: no start follows the failed install, and the old service is
    // not put back.
    EXPECT_EQ(Runs(), "bin stop -n KorviInstance\nbin remove -z -n KorviInstance\n");
    EXPECT_TRUE(err.IsError());
}

}  // namespace
}  // namespace tresorio
