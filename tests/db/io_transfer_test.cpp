/*
 * Checks timed reads and writes against a real child process and against a handle that is not
 * open. StartTalker launches the helper program with its output captured, and the first test reads
 * that output in pieces: each read goes on where the last one stopped, so the order of the calls
 * matters.
 */
#include "db/io_transfer.h"

#include <gtest/gtest.h>

#include "platform/process_launcher.h"
#include "support/fake_clock.h"
#include "support/proc_child.h"

namespace tresorio {
namespace {

std::unique_ptr<ChildProcess> StartTalker(const std::vector<std::string>& args) {
    TProcessLaunchRequest r;
    r.program = test::ProcChildPath();
    r.arguments = args;
    r.captureOutput = true;
    std::unique_ptr<ChildProcess> child;
    // A failed launch is recorded here without ending the test, so the caller still has to check
    // the pointer.
    EXPECT_EQ(SystemProcessLauncher().Launch(r, child), 0);
    return child;
}

TEST(IOTransferTest, ReadsTheFullCountTimesOutOrFailsAtTheEnd) {
    auto child = StartTalker({"sleep", "300", "out", "abcdef"});
    ASSERT_TRUE(child);
    char buf[16] = {};
    uint32_t got = 99;
    {
        test::ScopedFakeClock clock;  // nothing comes within 100 ms of the test clock
        EXPECT_EQ(ReadFileWithTimeout(child->OutputHandle(), buf, 3, 100, got), -4);
        EXPECT_EQ(got, 0u);
        EXPECT_GE(clock.clock.Slept(), 100u);
    }
    // The timed-out read consumed nothing, so the first three letters arrive here.
    EXPECT_EQ(ReadFileWithTimeout(child->OutputHandle(), buf, 3, 60000, got), 1);
    EXPECT_EQ(std::string(buf, got), "abc");

    TIOTransfer io(true);
    // Only three bytes are left before the child closes its end.
    EXPECT_EQ(io.ReadFileUni(child->OutputHandle(), buf, 10, got, 60000), 0);
    EXPECT_EQ(std::string(buf, got), "def");
    // Asking for zero bytes succeeds even though the output has ended.
    EXPECT_EQ(io.ReadFileUni(child->OutputHandle(), buf, 0, got, 0), 1);
}

TEST(IOTransferTest, AClosedHandleFails) {
    TIOTransfer io(true);
    char buf[4];
    uint32_t got = 0;
    EXPECT_EQ(io.ReadFileUni(kNoHandle, buf, 4, got, 100), 0);
    EXPECT_NE(io.IOLastError, 0);
    EXPECT_EQ(io.WriteFileUni(kNoHandle, buf, 4, got, 100), 0);
}

}  // namespace
}  // namespace tresorio
