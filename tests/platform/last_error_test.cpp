#include "platform/last_error.h"

#include <gtest/gtest.h>

using namespace tresorio;

TEST(LastError, SystemAndServiceNumbersHaveTheirTexts) {
    EXPECT_EQ(SystemErrorMessage(2), "No such file or directory");
    EXPECT_EQ(SystemErrorMessage(1060), "The specified service does not exist as an installed service.");
    EXPECT_EQ(SystemErrorMessage(99999), "");
    SetLastErrorQV(1061);
    EXPECT_EQ(GetLastErrorQV(), 1061);
}
