// The single-instance lock and the shared block of a running copy, as every
// system has them: a lock stays while any holder lives, scopes and names
// are apart, the block's creator writes what later copies read.
#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

// TRESORIO_LOCK_DIR makes the test's objects its own.
class InstanceObjectsTest : public ::testing::Test {
protected:
    test::TempTree tree;
    test::ScopedEnvironment env{{"TRESORIO_LOCK_DIR", tree.Root()}};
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
    // Nobody holds it any more (a lock file may stay behind): not "existed".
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
    EXPECT_NE(global->Path(), other->Path());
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

}  // namespace
}  // namespace tresorio
