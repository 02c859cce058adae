// The private temporary folder chosen afresh for each test: a system
// temporary folder "sys" and a user data folder "data" in a tree of its own,
// the program named "prog", the log's last lines cleared.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "files/temp_dir.h"
#include "framework/log.h"
#include "support/temp_tree.h"

namespace tresorio::test {

class TempDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTempDir();
        GlobalLogClearLastLines();
        t.Dir("sys");
        t.Dir("data");
    }
    void TearDown() override { ResetTempDir(); }
    std::string Init() { return InitTempDir({t.Path("sys"), t.Root() + "data/", "prog"}); }

    TempTree t;
};

}  // namespace tresorio::test
