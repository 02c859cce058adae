// The POSIX stand-ins of the instance objects are files in TRESORIO_LOCK_DIR:
// their names, a link planted in place of the lock, and a block file left
// by a copy that ended.
#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

class InstanceFilesTest : public ::testing::Test {
protected:
    test::TempTree tree;
    test::ScopedEnvironment env{{"TRESORIO_LOCK_DIR", tree.Root()}};
};

TEST_F(InstanceFilesTest, ObjectsAreFilesNamedAfterTheirScope) {
    auto global = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(global);
    EXPECT_EQ(global->Path(), tree.Path("MUTEX_QVAPP_GLOBAL_tresorio.lock"));
    EXPECT_EQ(InstanceObjectPath(TInstanceScope::isGlobal, "P_", "../a b", ".x"), tree.Path("P__.._a_b.x"));
}

TEST_F(InstanceFilesTest, LinkInPlaceOfTheLockFileIsRefused) {
    tree.File("elsewhere", "keep");
    tree.Link("MUTEX_QVAPP_GLOBAL_tresorio.lock", tree.Path("elsewhere"));
    std::string error;
    EXPECT_FALSE(InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(InstanceFilesTest, BlockLeftByAFinishedOrKilledCopyStartsEmpty) {
    tree.File("SHAREDMEM_QVAPP_GLOBAL_tresorio.shm", "FirstRunUser=stary");
    auto block = SharedBlock::Open(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->Created());
    EXPECT_EQ(block->ReadText(), "");
}

}  // namespace
}  // namespace tresorio
