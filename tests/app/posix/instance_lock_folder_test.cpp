// The folder of the instance objects: lock files are made only where no
// other user can plant links or files at their names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/instance_objects.h"
#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

class InstanceLockFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        CloseInstanceObjects();
        unsetenv("TRESORIO_LOCK_DIR");
    }
    void UseDir(const std::string& rel) { setenv("TRESORIO_LOCK_DIR", tree.Path(rel).c_str(), 1); }
    test::TempTree tree;
};

TEST_F(InstanceLockFolderTest, FolderOthersMayWriteOrALinkIsRefused) {
    struct Case {
        const char* what;
        mode_t mode;
        bool link;
        uid_t owner;  // 0 = ours
    } cases[] = {{"everybody writes", 0777, false, 0}, {"a link", 0755, true, 0}, {"another user's", 0755, false, 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner && ::geteuid() != 0) continue;  // only the super-user can hand a folder over
        std::filesystem::remove_all(tree.Path("locks"));
        std::filesystem::remove_all(tree.Path("real"));
        if (c.link) {
            tree.Dir("real");
            tree.Link("locks", tree.Path("real"));
        } else {
            tree.Dir("locks");
            ASSERT_EQ(::chmod(tree.Path("locks").c_str(), c.mode), 0);
            if (c.owner) ASSERT_EQ(::chown(tree.Path("locks").c_str(), c.owner, c.owner), 0);
        }
        UseDir("locks");
        std::string error;
        EXPECT_FALSE(InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio", &error));
        EXPECT_NE(error.find(tree.Path("locks")), std::string::npos) << error;
        EXPECT_FALSE(SharedBlock::Open(TInstanceScope::isGlobal, "tresorio", &error));
    }
    // The user's own folder, written by the user alone, is fine.
    tree.Dir("own");
    ASSERT_EQ(::chmod(tree.Path("own").c_str(), 0700), 0);
    UseDir("own");
    EXPECT_TRUE(InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio"));
}

// A link planted at the global lock's name: the guard fails closed, says
// why, and tells it again once the log exists.
TEST_F(InstanceLockFolderTest, LockThatCannotBeMadeMeansAnotherCopyMayRun) {
    tree.Dir("locks");
    tree.File("elsewhere", "keep");
    tree.Link("locks/MUTEX_QVAPP_GLOBAL_tresorio.lock", tree.Path("elsewhere"));
    UseDir("locks");
    CreateInstanceObjects("tresorio");
    std::string details;
    EXPECT_TRUE(CheckAlreadyRunning(true, details));
    EXPECT_NE(details.find("Nelze ověřit, zda program již neběží"), std::string::npos) << details;
    EXPECT_NE(details.find("MUTEX_QVAPP_GLOBAL_tresorio.lock"), std::string::npos) << details;
    EXPECT_FALSE(CheckAlreadyRunning(false, details));
    EXPECT_EQ(test::ReadText(tree.Path("elsewhere")), "keep");
}

}  // namespace
}  // namespace tresorio
