// The visual styles of the window: Qt's own styles and ours, "Golden Graphite"
// (the default): a calm graphite-grey palette with a warm gold accent for the
// selected action, the Go button and the progress bar.
#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <vector>

namespace tresorio::gui {

inline const char* const kGoldenGraphite = "Golden Graphite";

// The font the window uses: Tahoma 8 pt does not exist on Linux; DejaVu Sans
// Condensed at 8 pt has every Czech letter and takes about the width Tahoma
// took, so the texts fit the columns as designed.
QFont WindowFont();

// Every style the menu offers: ours first, then the toolkit's.
QStringList AvailableStyleNames();
// Applies the style to the whole application; false for a name nobody knows.
bool ApplyVisualStyle(const QString& name);
// The style applied last to the running application ("" before any).
QString CurrentVisualStyle();

QPalette GoldenGraphitePalette();
QString GoldenGraphiteStyleSheet();

// A text colour on a background colour, as the palette and the style sheet pair them.
struct TColorPair {
    QString name;
    QColor text;
    QColor background;
};
// Every text/background pair Golden Graphite shows.
std::vector<TColorPair> GoldenGraphiteTextPairs();
// The contrast ratio of two colours (1 to 21) by their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace tresorio::gui
