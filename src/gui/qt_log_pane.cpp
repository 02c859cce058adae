#include "gui/qt_log_pane.h"

#include <QTextCursor>

#include "gui/gui_thread.h"

namespace tresorio::gui {

namespace {
// The newest line in view, from its start.
void ScrollToEnd(QPlainTextEdit* pane) {
    pane->moveCursor(QTextCursor::End);
    pane->moveCursor(QTextCursor::StartOfLine);
    pane->ensureCursorVisible();
}
}  // namespace

void TQtLogPane::LogAddLine(const std::string& line) {
    PostToGuiThread(fPane, [pane = fPane, text = QString::fromStdString(line)] {
        if (!pane) return;
        pane->appendPlainText(text);
        ScrollToEnd(pane);
    });
}

std::string TQtLogPane::LogText() const {
    return RunOnGuiThread([pane = fPane]() -> std::string {
        if (!pane) return {};
        QString text = pane->toPlainText();
        // Like a memo's text: every line ends with a line end.
        return text.isEmpty() ? std::string() : (text + '\n').toStdString();
    });
}

void TQtLogPane::SetLogText(const std::string& text) {
    PostToGuiThread(fPane, [pane = fPane, t = QString::fromStdString(text)] {
        if (!pane) return;
        QString shown = t;
        if (shown.endsWith('\n')) shown.chop(1);
        pane->setPlainText(shown);
        ScrollToEnd(pane);
    });
}

void TQtLogPane::LogClear() {
    PostToGuiThread(fPane, [pane = fPane] {
        if (pane) pane->clear();
    });
}

void TQtLogPane::SetChosenFile(bool backupTarget, const std::string& file) {
    if (!OnChosenFile) return;
    // Dropped with the pane, that is with the window.
    PostToGuiThread(fPane, [put = OnChosenFile, backupTarget, f = QString::fromStdString(file)] { put(backupTarget, f); });
}

}  // namespace tresorio::gui
