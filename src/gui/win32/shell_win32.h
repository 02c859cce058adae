// The window's place in the shell: the task-bar button's progress
// (ITaskbarList3) and the window's placement as the form loader stores it.
#pragma once
#include <windows.h>

#include "framework/form_loader.h"
#include "framework/taskbar_progress.h"

struct ITaskbarList3;

namespace tresorio::win32ui {

// The task-bar button of `window`. Calls from any thread reach the button on
// the window's thread; before the shell has made the button they do nothing.
class TWin32TaskBar : public TTaskBarProgress {
public:
    explicit TWin32TaskBar(HWND window) : fWindow(window) {}
    ~TWin32TaskBar() override;
    // The shell's message that the button was made ("TaskbarButtonCreated").
    static UINT ButtonCreatedMessage();
    // Connects to the button; on the window's thread.
    void ButtonCreated();
    void SetState(TTaskBarState state) override;
    void SetValue(int position, int max) override;

private:
    HWND fWindow;
    ITaskbarList3* fList = nullptr;  // used on the window's thread only
};

// The main window as the form loader sees it.
class TWin32Placement : public IFormPlacement {
public:
    TWin32Placement(HWND window, std::string name) : fWindow(window), fName(std::move(name)) {}
    std::string FormName() const override { return fName; }
    TRectQV NormalRect() const override;
    void SetNormalRect(const TRectQV& r) override;
    TRectQV ClientRect() const override;
    TWindowStateQV WindowState() const override;
    void SetWindowState(TWindowStateQV state) override;
    bool Visible() const override { return IsWindowVisible(fWindow); }
    bool PositionIsDesigned() const override { return true; }
    void SetBorderStyle(int style) override;
    std::vector<TMonitorQV> Monitors() const override;

private:
    HWND fWindow;
    std::string fName;
    // The state to show the window in when it is shown for the first time.
    mutable TWindowStateQV fPending = TWindowStateQV::wsNormal;
};

}  // namespace tresorio::win32ui
