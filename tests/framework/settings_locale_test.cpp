/*
 * Runs date pictures, calendar arithmetic and the choice of locale against fixed dates with known
 * answers. The format settings and the standard folders are shared by the whole process, so a test
 * resets what it depends on or has changed.
 */
#include "framework/settings_locale.h"

#include <gtest/gtest.h>

#include "framework/folders.h"
#include "support/temp_tree.h"

using namespace tresorio;

TEST(SettingsLocaleTest, CzechFormatsByDefault) {
    ResetFormatSettingsQV();
    const TDateTimeParts t{2026, 3, 1, 14, 7, 9, 5};  // Sunday
    struct Case {
        const char* picture;
        const char* want;
    };
    // Quoted text is copied as it stands, so 'yyyy' stays letters while the bare yyyy becomes
    // 2026. The 5 milliseconds give 005 for zzz and 5 for z, and hour 14 becomes 2 under AM/PM.
    const Case cases[] = {
        {"ddddd", "01.03.2026"},      {"dddddd", "1. březen 2026"}, {"t", "14:07"},
        {"tt", "14:07:09"},           {"c", "01.03.2026 14:07:09"}, {"ddd dddd", "ne neděle"},
        {"mmm mmmm", "bře březen"},   {"hh:mm", "14:07"},          {"d/m/yy", "1.3.26"},
        {"'yyyy'-yyyy", "yyyy-2026"}, {"zzz z", "005 5"},          {"h AM/PM", "2 odp."},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTimeParts(c.picture, t), c.want) << c.picture;
}

TEST(SettingsLocaleTest, Calendar) {
    EXPECT_EQ(IsoDayOfWeek({2026, 3, 1}), 7);
    EXPECT_EQ(IsoDayOfWeek({2025, 12, 15}), 1);
    EXPECT_EQ(DayOfYear({2024, 12, 31}), 366);
    EXPECT_EQ(IsoWeekOfYear({2021, 1, 3}), 53);  // belongs to the last week of 2020
    // A Monday whose week has its Thursday on 2 January 2025, so ISO counts it as week 1 of 2025.
    EXPECT_EQ(IsoWeekOfYear({2024, 12, 30}), 1);
    EXPECT_EQ(IsoWeekOfYear({2026, 6, 15}), 25);
    EXPECT_EQ(WeekOfMonth({2025, 12, 1}), 1);   // a Monday
    EXPECT_EQ(WeekOfMonth({2026, 3, 1}), 1);    // a Sunday
    // The Monday opens a second week, although the first one held just Sunday 1 March.
    EXPECT_EQ(WeekOfMonth({2026, 3, 2}), 2);
}

TEST(SettingsLocaleTest, OverrideLocaleFromTheSettingsIni) {
    test::TempTree dir;
    InitStandardFolders({dir.Path("tresorio"), "Tresorio", dir.Root(), dir.Root()});
    // There is no ini yet, so this is the default, Czech.
    EXPECT_EQ(InitLocaleFromSettings(), 1029);
    dir.File("Tresorio.ini", "[Application]\nOverrideLocaleID=1033\n");
    EXPECT_EQ(InitLocaleFromSettings(), 1033);
    EXPECT_EQ(FormatDateTimeParts("ddddd", {2026, 3, 1}), "3/1/2026");
    ResetFormatSettingsQV();
    ResetStandardFolders();
}
