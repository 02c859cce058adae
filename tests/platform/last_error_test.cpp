#include "platform/last_error.h"

#include <gtest/gtest.h>

using namespace tresorio;

TEST(LastError, SystemAndServiceNumbersHaveTheirTexts) {
#ifdef _WIN32
    // The system's own texts (their wording differs between Windows versions
    // and Wine): one line each, without the line end FormatMessage adds.
    for (int code : {2, 1060}) {
        const std::string text = SystemErrorMessage(code);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    EXPECT_NE(SystemErrorMessage(2), SystemErrorMessage(1060));
#else
    EXPECT_EQ(SystemErrorMessage(2), "No such file or directory");
    EXPECT_EQ(SystemErrorMessage(1060), "The specified service does not exist as an installed service.");
#endif
    EXPECT_EQ(SystemErrorMessage(99999), "");
    SetLastErrorQV(1061);
    EXPECT_EQ(GetLastErrorQV(), 1061);
}
