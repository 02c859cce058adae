/*
 * Builds the palette and style sheet of Golden Graphite, switches the running application between
 * it and the toolkit's styles, and measures how well its colours read. One set of colour constants
 * feeds the palette, the style sheet and the list of text pairs, so a changed constant reaches all
 * three. The pair list repeats the sheet's accent choices by hand, though, and has to follow when
 * a rule there changes. The name applied last is a property of the application object, so it lives
 * exactly as long as that object.
 */
#include "gui/visual_styles.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace tresorio::gui {

namespace {

// The colours of Golden Graphite.
const QColor kGraphite("#2e3136");       // window, group boxes
const QColor kGraphiteDeep("#232529");   // fields, lists, the log pane
const QColor kGraphiteAlt("#2b2e33");    // alternate rows
const QColor kGraphiteButton("#3c4047"); // buttons
const QColor kLight("#ebe8e1");          // text
const QColor kMuted("#a9abb0");          // disabled text, placeholders
const QColor kGold("#d9ab3a");           // the accent
const QColor kGoldDark("#1d1e21");       // text on gold
const QColor kTipBack("#f4e7c2");        // tool tips
const QColor kTipText("#23211c");
const QColor kLink("#f0c965");

// The style applied last is kept on the application whose look it sets.
constexpr const char* kStyleProperty = "tresorioVisualStyle";

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1: a straight line near black, a
// power curve above it. 10 gives 10/255 = 0.0392, just under the limit, so the result is 0.0392 /
// 12.92 = 0.0030; 11 (0.0431) already takes the curve.
double Channel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

}  // namespace

QFont WindowFont() {
    return QFont("DejaVu Sans Condensed", 8);
}

// Ours is at index 0 in any case; what follows depends on the style plugins Qt finds on the
// machine.
QStringList AvailableStyleNames() {
    QStringList names{QString::fromUtf8(kGoldenGraphite)};
    names += QStyleFactory::keys();
    return names;
}

QPalette GoldenGraphitePalette() {
    QPalette p;
    // QPalette keeps a colour per group and role, so a group left out here would keep the colours
    // of a default palette.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, kGraphite);
        p.setColor(g, QPalette::WindowText, off ? kMuted : kLight);
        p.setColor(g, QPalette::Base, kGraphiteDeep);
        p.setColor(g, QPalette::AlternateBase, kGraphiteAlt);
        p.setColor(g, QPalette::Text, off ? kMuted : kLight);
        p.setColor(g, QPalette::PlaceholderText, kMuted);
        p.setColor(g, QPalette::Button, kGraphiteButton);
        p.setColor(g, QPalette::ButtonText, off ? kMuted : kLight);
        p.setColor(g, QPalette::BrightText, kGold);
        p.setColor(g, QPalette::Highlight, kGold);
        p.setColor(g, QPalette::HighlightedText, kGoldDark);
        p.setColor(g, QPalette::ToolTipBase, kTipBack);
        p.setColor(g, QPalette::ToolTipText, kTipText);
        p.setColor(g, QPalette::Link, kLink);
        p.setColor(g, QPalette::LinkVisited, kLink);
        // The bevel shades are derived, so they follow the base colours: lighter(130) multiplies
        // the brightness by 1.3, darker(120) divides it by 1.2.
        p.setColor(g, QPalette::Light, kGraphiteButton.lighter(130));
        p.setColor(g, QPalette::Midlight, kGraphiteButton.lighter(115));
        p.setColor(g, QPalette::Mid, kGraphite.darker(120));
        p.setColor(g, QPalette::Dark, kGraphiteDeep.darker(130));
        p.setColor(g, QPalette::Shadow, QColor("#101114"));
    }
    return p;
}

// Each %n takes the n-th argument of the one arg call, so the order of the arguments matters and a
// colour used in several rules, such as %1, is passed once. The selectors match Qt object names: a
// button not named btnGO gets none of the accents.
QString GoldenGraphiteStyleSheet() {
    // Only the accents; everything else comes from the palette.
    return QStringLiteral(
               "QPushButton#btnGO { background-color: %1; color: %2; border: 1px solid %3;"
               " border-radius: 3px; padding: 3px 10px; font-weight: bold; }"
               "QPushButton#btnGO:hover { background-color: %4; }"
               "QPushButton#btnGO:disabled { background-color: %5; color: %6; border-color: %5; }"
               "QGroupBox#GroupBox1 QRadioButton:checked { color: %1; }"
               "QProgressBar { border: 1px solid %7; border-radius: 3px; background-color: %8; }"
               "QProgressBar::chunk { background-color: %1; }")
        .arg(kGold.name(), kGoldDark.name(), kGold.darker(130).name(), kGold.lighter(112).name(),
             kGraphiteButton.name(), kMuted.name(), kGraphiteButton.name(), kGraphiteDeep.name());
}

// Returns 40 pairs: in each group four roles have one background and four have two, which makes
// 12, three groups make 36, and the accents add 4.
std::vector<TColorPair> GoldenGraphiteTextPairs() {
    std::vector<TColorPair> pairs;
    QPalette p = GoldenGraphitePalette();
    const std::pair<const char*, QPalette::ColorRole> texts[] = {
        {"WindowText", QPalette::WindowText}, {"Text", QPalette::Text},
        {"PlaceholderText", QPalette::PlaceholderText}, {"ButtonText", QPalette::ButtonText},
        {"HighlightedText", QPalette::HighlightedText}, {"ToolTipText", QPalette::ToolTipText},
        {"Link", QPalette::Link}, {"BrightText", QPalette::BrightText}};
    // The background each text role is drawn on.
    auto backgroundsOf = [](QPalette::ColorRole role) -> std::vector<QPalette::ColorRole> {
        // Text, PlaceholderText and Link fall to the default, the plain and the alternate rows; a
        // new role lands there too unless it gets its own case.
        switch (role) {
        case QPalette::WindowText: return {QPalette::Window};
        case QPalette::ButtonText: return {QPalette::Button};
        case QPalette::HighlightedText: return {QPalette::Highlight};
        case QPalette::ToolTipText: return {QPalette::ToolTipBase};
        case QPalette::BrightText: return {QPalette::Window, QPalette::Base};
        default: return {QPalette::Base, QPalette::AlternateBase};
        }
    };
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The name carries enum numbers: "0/Text on 9" is Text on Base in the Active group.
        for (const auto& [name, role] : texts)
            for (QPalette::ColorRole back : backgroundsOf(role))
                pairs.push_back({QString("%1/%2 on %3").arg(int(g)).arg(name).arg(int(back)), p.color(g, role),
                                 p.color(g, back)});
    }
    // The accents of the style sheet.
    pairs.push_back({"Go button", kGoldDark, kGold});
    // The factor 112 must stay equal to the one in the style sheet, or the pair describes a colour
    // that is not shown.
    pairs.push_back({"Go button hovered", kGoldDark, kGold.lighter(112)});
    pairs.push_back({"Go button disabled", kMuted, kGraphiteButton});
    pairs.push_back({"selected action", kGold, kGraphite});
    return pairs;
}

// The order of the arguments does not matter. The 0.05 keeps black from dividing by zero and sets
// the limits: white on black is 1.05 / 0.05 = 21, equal colours give 1.
double ContrastRatio(const QColor& a, const QColor& b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Everything that can fail comes before the first change, so after false both the look and the
// recorded name are as they were.
bool ApplyVisualStyle(const QString& name) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    if (name == QString::fromUtf8(kGoldenGraphite)) {
        QStyle* fusion = QStyleFactory::create("Fusion");
        if (!fusion) return false;
        // The application takes ownership of the style, so it is not deleted here.
        QApplication::setStyle(fusion);
        QApplication::setPalette(GoldenGraphitePalette());
        app->setStyleSheet(GoldenGraphiteStyleSheet());
    } else {
        QStyle* style = QStyleFactory::create(name);
        if (!style) return false;
        // The sheet belongs to the application and outlives a change of style; left in place, the
        // gold accents would lie over the toolkit's style.
        app->setStyleSheet(QString());
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
    // Stored as passed in: the factory ignores case, so "fusion" is applied and read back as
    // "fusion".
    app->setProperty(kStyleProperty, name);
    return true;
}

QString CurrentVisualStyle() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(kStyleProperty).toString() : QString();
}

}  // namespace tresorio::gui
