// The message boxes, the input box and the file and folder choosers of the
// window. Each can be called from any thread: the box is shown on the
// window's thread and the caller waits for the answer.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include "framework/win_messages.h"

namespace tresorio::gui {

class TQtMessages : public TQVWinMessages {
public:
    // `owner`: the window the boxes belong to (may go away; then they stand alone).
    explicit TQtMessages(QWidget* owner = nullptr) : fOwner(owner) {}
    void SetOwner(QWidget* owner) { fOwner = owner; }

    bool ShowMessageBox(const TMessageBoxData& box) override;
    bool ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& options,
                      std::string& value) override;
    int ShowPlatformBox(const void* owner, const std::string& text, const std::string& title, int defaultResult,
                        unsigned boxType) override;
    bool ShowFileDialog(const TFileDialogRequest& request, std::string& chosen) override;
    bool ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen) override;
    void PlayErrorSound() override;

private:
    QPointer<QWidget> fOwner;
};

// The fatal exit's box: `text` in an error box on the window's thread; the
// caller (any thread) waits until it is closed, then the process ends.
void ShowFatalExitBox(const std::string& text);
// Makes ShowFatalExitBox the platform's fatal-exit hook, so an end of the
// program that cannot go on is shown before it happens.
void InstallFatalExitBox();

// The folder chooser: the folder the operator picked, absolute and with a
// trailing delimiter, or "" when cancelled. Only existing folders can be
// picked; none is created.
QString ChooseFolder(QWidget* owner, const QString& title, const QString& startDir);

// The filter text of a file chooser ("Komprinovaná data 7zip (*.7z)").
QString FileDialogFilter(const TFileDialogRequest& request);

}  // namespace tresorio::gui
