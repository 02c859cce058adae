/*
 * Passes progress calls from any thread on to the bar, the label and the Cancel button. Each
 * setter that touches a widget posts a lambda holding a QPointer, which does nothing if the widget
 * is gone by then. The button's visible flag and click handler live outside the widget, so they
 * can be read without going to the window's thread.
 */
#include "gui/qt_progress.h"

#include <QFontMetrics>

#include "gui/gui_thread.h"

namespace tresorio::gui {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    // The layout ignores the width of the text, so a long message cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setWordWrap(false);
}

void TElidedLabel::SetFullText(const QString& text) {
    fFull = text;
    QString oneLine = text;
    // The pair is replaced first, so a Windows line end gives one space and not a stray carriage
    // return. The tooltip keeps the original line breaks.
    oneLine.replace("\r\n", " ").replace('\n', ' ');
    setToolTip(text);
    fFull = oneLine;
    Elide();
}

QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    // Cut again from fFull, not from the shown text, so a wider label gets back what was cut.
    Elide();
}

void TElidedLabel::Elide() { setText(fontMetrics().elidedText(fFull, Qt::ElideRight, qMax(0, width() - 2))); }

void TQtProgressBar::SetMax(int max) {
    // A maximum of 0 hides the progress; Qt would draw a range of 0 to 0 as busy.
    PostToGuiThread(fBar, [bar = fBar, max] {
        if (bar) bar->setMaximum(qMax(1, max));
    });
}

void TQtProgressBar::SetPosition(int position) {
    PostToGuiThread(fBar, [bar = fBar, position] {
        // QProgressBar ignores a value outside its range; clamping makes 120 of 100 show as full.
        if (bar) bar->setValue(qBound(bar->minimum(), position, bar->maximum()));
    });
}

void TQtProgressBar::SetVisible(bool visible) {
    // The bar keeps its place in the column; hidden means empty.
    PostToGuiThread(fBar, [bar = fBar, visible] {
        if (!bar) return;
        if (!visible) bar->setValue(bar->minimum());
        bar->setEnabled(visible);
    });
}

void TQtProgressText::SetText(const std::string& text) {
    PostToGuiThread(fLabel, [label = fLabel, t = QString::fromStdString(text)] {
        if (label) label->SetFullText(t);
    });
}

TQtProgressButton::TQtProgressButton(QPushButton* button) : fButton(button) {
    if (!button) return;
    // isHidden() is false for a button whose window is not shown yet, where isVisible() would
    // wrongly report it as hidden.
    fVisible = !button->isHidden();
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        // OnClick copies the handler under the lock and the call comes after its release, so a
        // handler may call SetOnClick without a deadlock.
        ClickHandler handler = OnClick();
        if (handler) handler();
    });
}

void TQtProgressButton::SetVisible(bool visible) {
    // Set at once, so Visible() gives the new state before the posted call has run.
    fVisible = visible;
    PostToGuiThread(fButton, [b = fButton, visible] {
        if (b) b->setVisible(visible);
    });
}

void TQtProgressButton::SetEnabled(bool enabled) {
    PostToGuiThread(fButton, [b = fButton, enabled] {
        if (b) b->setEnabled(enabled);
    });
}

TProgressButtonView::ClickHandler TQtProgressButton::OnClick() const {
    std::lock_guard lock(fLock);
    return fHandler;
}

void TQtProgressButton::SetOnClick(ClickHandler handler) {
    std::lock_guard lock(fLock);
    fHandler = std::move(handler);
}

}  // namespace tresorio::gui
