// The log pane of the window as the presenter's view: a read-only text
// without word wrap that scrolls to its newest line, and the chosen files
// handed to the window's fields. Callable from the worker thread: changes
// reach the window through queued calls, in order, and reading the pane's
// text waits for the window's thread.
#pragma once
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "app/korvi_view.h"

namespace tresorio::gui {

class TQtLogPane : public TKorviView {
public:
    explicit TQtLogPane(QPlainTextEdit* pane) : fPane(pane) {}
    void LogAddLine(const std::string& line) override;
    std::string LogText() const override;
    void SetLogText(const std::string& text) override;
    void LogClear() override;
    void SetChosenFile(bool backupTarget, const std::string& file) override;

    // Puts a chosen file into its field; runs on the window's thread.
    std::function<void(bool backupTarget, const QString& file)> OnChosenFile;

private:
    QPointer<QPlainTextEdit> fPane;
};

}  // namespace tresorio::gui
