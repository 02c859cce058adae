// The log pane of the window as the presenter's view: a read-only text
// without word wrap that scrolls to its newest line. Callable from the
// worker thread: changes reach the pane through queued calls, in order, and
// reading its text waits for the window's thread.
#pragma once
#include <QPlainTextEdit>
#include <QPointer>

#include "app/korvi_view.h"

namespace tresorio::gui {

class TQtLogPane : public TKorviView {
public:
    explicit TQtLogPane(QPlainTextEdit* pane) : fPane(pane) {}
    void LogAddLine(const std::string& line) override;
    std::string LogText() const override;
    void SetLogText(const std::string& text) override;
    void LogClear() override;

private:
    QPointer<QPlainTextEdit> fPane;
};

}  // namespace tresorio::gui
