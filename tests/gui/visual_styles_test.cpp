/*
 * Checks text contrast and style switching without building a window. The last test changes
 * application-wide state, so it relies on the QApplication made in main.
 */
#include "gui/visual_styles.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace tresorio::gui {
namespace {

TEST(VisualStylesTest, EveryTextPairOfGoldenGraphiteReadsAtAA) {
    std::vector<TColorPair> pairs = GoldenGraphiteTextPairs();
    // An empty list would let the loop below pass without checking a single pair.
    ASSERT_GT(pairs.size(), 20u);
    for (const TColorPair& p : pairs)
        EXPECT_GE(ContrastRatio(p.text, p.background), 4.5)
            << p.name.toStdString() << ": " << p.text.name().toStdString() << " on "
            << p.background.name().toStdString();
}

TEST(VisualStylesTest, ContrastRatioOfKnownColours) {
    // Luminances 1 and 0 give (1 + 0.05) / (0 + 0.05) = 21, the highest ratio possible.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // The WCAG example: #777 on white is just below AA.
    EXPECT_NEAR(ContrastRatio(QColor("#777777"), Qt::white), 4.48, 0.01);
}

TEST(VisualStylesTest, OursFirstThenTheToolkitsAndUnknownNamesRefused) {
    QStringList names = AvailableStyleNames();
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.first(), "Golden Graphite");
    EXPECT_TRUE(names.contains("Fusion", Qt::CaseInsensitive));
    EXPECT_FALSE(ApplyVisualStyle("Neexistující styl"));
    EXPECT_TRUE(ApplyVisualStyle("Golden Graphite"));
    EXPECT_EQ(CurrentVisualStyle(), "Golden Graphite");
    EXPECT_FALSE(ApplyVisualStyle("Neexistující styl"));  // a refused name leaves the style applied
    EXPECT_EQ(CurrentVisualStyle(), "Golden Graphite");
    // Read from the application itself, so the palette must have survived the refused name, not
    // just the remembered style name.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), GoldenGraphitePalette().color(QPalette::Highlight));
}

}  // namespace
}  // namespace tresorio::gui
