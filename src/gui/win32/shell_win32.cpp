/*
 * Shows an action's progress on the task-bar button and gives the form loader access to the
 * window's position, state and monitors. Progress calls are posted to the window's thread and find
 * fList null until ButtonCreated has run there. The placement methods work on the window directly,
 * except that a state set while it is hidden waits in fPending.
 */
#include "gui/win32/shell_win32.h"

#include <shobjidl.h>

#include "gui/win32/window_thread.h"

namespace tresorio::win32ui {

// Work queued by SetState and SetValue holds `this`, so none of it may still run once the object
// is gone.
TWin32TaskBar::~TWin32TaskBar() {
    if (fList) fList->Release();
}

UINT TWin32TaskBar::ButtonCreatedMessage() {
    static const UINT msg = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return msg;
}

void TWin32TaskBar::ButtonCreated() {
    if (fList) return;
    ITaskbarList3* list = nullptr;
    // COM must already be initialised on this thread, or the call fails and fList stays null.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
        return;
    // The interface may be used only after HrInit succeeds, so fList is set last and a non-null
    // fList is ready for use.
    if (FAILED(list->HrInit())) {
        list->Release();
        return;
    }
    fList = list;
}

void TWin32TaskBar::SetState(TTaskBarState state) {
    PostToWindowThread([this, state] {
        if (!fList) return;
        TBPFLAG flag = TBPF_NOPROGRESS;
        switch (state) {
        case TTaskBarState::tbsNormal: flag = TBPF_NORMAL; break;
        case TTaskBarState::tbsError: flag = TBPF_ERROR; break;
        case TTaskBarState::tbsPaused: flag = TBPF_PAUSED; break;
        default: break;
        }
        fList->SetProgressState(fWindow, flag);
    });
}

void TWin32TaskBar::SetValue(int position, int max) {
    PostToWindowThread([this, position, max] {
        // A negative position becomes 0, as -3 of 10 gives 0 of 10; converted to the unsigned
        // parameter it would be huge.
        if (fList && max > 0) fList->SetProgressValue(fWindow, position < 0 ? 0 : position, max);
    });
}

namespace {
// TRectQV holds a width and height, not far edges: (10, 20, 110, 70) becomes 10, 20, 100, 50.
TRectQV FromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
}  // namespace

TRectQV TWin32Placement::NormalRect() const {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(fWindow, &wp);
    return FromRect(wp.rcNormalPosition);
}

void TWin32Placement::SetNormalRect(const TRectQV& r) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(fWindow, &wp);
    wp.rcNormalPosition = {r.left, r.top, r.Right(), r.Bottom()};
    // SetWindowPlacement also applies showCmd, which would bring a hidden window onto the screen.
    if (!IsWindowVisible(fWindow)) wp.showCmd = SW_HIDE;
    SetWindowPlacement(fWindow, &wp);
}

TRectQV TWin32Placement::ClientRect() const {
    RECT r;
    GetClientRect(fWindow, &r);
    // Client coordinates start at 0, 0; the RECT is moved to screen coordinates as two points.
    MapWindowPoints(fWindow, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
    return FromRect(r);
}

TWindowStateQV TWin32Placement::WindowState() const {
    if (!IsWindowVisible(fWindow)) return fPending;
    if (IsZoomed(fWindow)) return TWindowStateQV::wsMaximized;
    if (IsIconic(fWindow)) return TWindowStateQV::wsMinimized;
    return TWindowStateQV::wsNormal;
}

void TWin32Placement::SetWindowState(TWindowStateQV state) {
    if (!IsWindowVisible(fWindow)) {
        fPending = state;  // shown so by the first show
        return;
    }
    ShowWindow(fWindow, state == TWindowStateQV::wsMaximized   ? SW_MAXIMIZE
                        : state == TWindowStateQV::wsMinimized ? SW_MINIMIZE
                                                               : SW_RESTORE);
}

void TWin32Placement::SetBorderStyle(int style) {
    if (style != 0) return;
    LONG s = GetWindowLongW(fWindow, GWL_STYLE);
    SetWindowLongW(fWindow, GWL_STYLE, s & ~(WS_CAPTION | WS_THICKFRAME));
}

std::vector<TMonitorQV> TWin32Placement::Monitors() const {
    std::vector<TMonitorQV> list;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO mi{};
            mi.cbSize = sizeof mi;
            if (GetMonitorInfoW(m, &mi))
                reinterpret_cast<std::vector<TMonitorQV>*>(data)->push_back(
                    {FromRect(mi.rcMonitor), (mi.dwFlags & MONITORINFOF_PRIMARY) != 0});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

}  // namespace tresorio::win32ui
