// The program's boxes in the system's own dialogs: message boxes with the
// buttons and default of each kind, the one-line input box, the open and
// save choosers, the folder chooser and the error sound. Each can be called
// from any thread: the box is shown on the window's thread and the caller
// waits for the answer.
#pragma once
#include <windows.h>

#include "framework/win_messages.h"

namespace tresorio::win32ui {

class TWin32Messages : public TQVWinMessages {
public:
    // The window the boxes belong to (nullptr: they stand alone).
    void SetOwner(HWND owner) { fOwner = owner; }

    bool ShowMessageBox(const TMessageBoxData& box) override;
    bool ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& options,
                      std::string& value) override;
    int ShowPlatformBox(const void* owner, const std::string& text, const std::string& title, int defaultResult,
                        unsigned boxType) override;
    bool ShowFileDialog(const TFileDialogRequest& request, std::string& chosen) override;
    bool ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen) override;
    void PlayErrorSound() override;

private:
    HWND Owner() const { return fOwner && IsWindow(fOwner) && IsWindowVisible(fOwner) ? fOwner : nullptr; }
    HWND fOwner = nullptr;
};

// The system box's type bits of a prepared box: its buttons, icon and default.
UINT MessageBoxType(const TMessageBoxData& box);
// The filter text of the open and save choosers: description, NUL, patterns,
// NUL for each entry, and a closing NUL.
std::wstring ChooserFilter(const TFileDialogRequest& request);
// The option bits (OFN_*) of the open and save choosers for a request.
DWORD FileChooserFlags(const TFileDialogRequest& request);

// The fatal exit's box on the window's thread.
void InstallFatalExitBox();

}  // namespace tresorio::win32ui
