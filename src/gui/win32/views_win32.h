// The window's controls as the presenter and the progress object see them.
// Calls come from the worker thread that runs an action as well: they keep
// what they are told and post it to the window's thread, so the worker never
// waits for the window.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "app/korvi_view.h"
#include "framework/progress_views.h"
#include "gui/win32/controls.h"

namespace tresorio::win32ui {

// The log pane. Its text is kept here, so reading it never waits for the
// window; the pane shows it at the window's next turn.
class TWin32LogPane : public TKorviView {
public:
    explicit TWin32LogPane(TLogEdit& pane) : fPane(pane) {}
    void LogAddLine(const std::string& line) override;
    std::string LogText() const override;
    void SetLogText(const std::string& text) override;
    void LogClear() override { SetLogText(""); }
    void SetChosenFile(bool backupTarget, const std::string& file) override;
    // Puts a chosen file into its field; runs on the window's thread.
    std::function<void(bool backupTarget, const std::string& file)> OnChosenFile;

private:
    void Changed();
    TLogEdit& fPane;
    mutable std::mutex fLock;
    std::string fText;
    bool fRefreshPosted = false;
};

class TWin32ProgressBar : public TProgressBarView {
public:
    explicit TWin32ProgressBar(HWND bar) : fBar(bar) {}
    void SetMax(int max) override;
    void SetPosition(int position) override;
    void SetVisible(bool visible) override;

private:
    HWND fBar;
};

class TWin32ProgressText : public TProgressTextView {
public:
    explicit TWin32ProgressText(HWND label) : fLabel(label) {}
    void SetText(const std::string& text) override;

private:
    HWND fLabel;
};

// The Cancel button: a click runs the handler the progress object swapped in.
class TWin32ProgressButton : public TProgressButtonView {
public:
    explicit TWin32ProgressButton(HWND button) : fButton(button) {}
    bool Visible() const override { return fVisible; }
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    ClickHandler OnClick() const override;
    void SetOnClick(ClickHandler handler) override;

private:
    HWND fButton;
    std::atomic<bool> fVisible{true};
    mutable std::mutex fLock;
    ClickHandler fHandler;
};

}  // namespace tresorio::win32ui
