#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

class InstanceObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TRESORIO_LOCK_DIR", tree.Root().c_str(), 1); }
    void TearDown() override { unsetenv("TRESORIO_LOCK_DIR"); }
    test::TempTree tree;
};

TEST_F(InstanceObjectsTest, LockExistsWhileAnyHolderIsAlive) {
    auto first = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->ExistedBefore());
    auto second = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ExistedBefore());
    first.reset();
    // The second copy still holds it, as a named mutex stays while a handle is open.
    auto third = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    EXPECT_TRUE(third->ExistedBefore());
    second.reset();
    third.reset();
    // The file stays behind, but nobody holds it: not "existed".
    auto fourth = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    EXPECT_FALSE(fourth->ExistedBefore());
}

TEST_F(InstanceObjectsTest, ScopesAndNamesAreSeparate) {
    auto global = InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio");
    auto local = InstanceLock::Acquire(TInstanceScope::isLocal, "tresorio");
    auto other = InstanceLock::Acquire(TInstanceScope::isGlobal, "jiny");
    EXPECT_FALSE(local->ExistedBefore());
    EXPECT_FALSE(other->ExistedBefore());
    EXPECT_NE(global->Path(), local->Path());
    EXPECT_EQ(global->Path(), tree.Path("MUTEX_QVAPP_GLOBAL_tresorio.lock"));
    EXPECT_EQ(InstanceObjectPath(TInstanceScope::isGlobal, "P_", "../a b", ".x"), tree.Path("P__.._a_b.x"));
}

TEST_F(InstanceObjectsTest, LinkInPlaceOfTheLockFileIsRefused) {
    tree.File("elsewhere", "keep");
    tree.Link("MUTEX_QVAPP_GLOBAL_tresorio.lock", tree.Path("elsewhere"));
    std::string error;
    EXPECT_FALSE(InstanceLock::Acquire(TInstanceScope::isGlobal, "tresorio", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(InstanceObjectsTest, SharedBlockIsWrittenByItsCreatorAndReadByOthers) {
    auto first = SharedBlock::Open(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Created());
    EXPECT_EQ(first->ReadText(), "");
    EXPECT_TRUE(first->WriteText("FirstRunUser=jana,FirstRunEx=20261215052910123"));
    auto second = SharedBlock::Open(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->Created());
    EXPECT_EQ(second->ReadText(), "FirstRunUser=jana,FirstRunEx=20261215052910123");
    // A longer text is cut at the block size.
    EXPECT_TRUE(first->WriteText(std::string(5000, 'a')));
    EXPECT_EQ(second->ReadText().size(), SharedBlock::kSize);
}

TEST_F(InstanceObjectsTest, BlockLeftByAFinishedOrKilledCopyStartsEmpty) {
    tree.File("SHAREDMEM_QVAPP_GLOBAL_tresorio.shm", "FirstRunUser=stary");
    auto block = SharedBlock::Open(TInstanceScope::isGlobal, "tresorio");
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->Created());
    EXPECT_EQ(block->ReadText(), "");
}

}  // namespace
}  // namespace tresorio
