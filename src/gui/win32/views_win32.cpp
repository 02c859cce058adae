/*
 * Passes the worker's log text, progress and button changes to the window's controls. The log text
 * and the Cancel handler are kept under locks, so they can be read at once on any thread, while
 * the visible change is posted.
 */
#include "gui/win32/views_win32.h"

#include <commctrl.h>

#include "gui/win32/window_thread.h"
#include "platform/win32/wide.h"

namespace tresorio::win32ui {

void TWin32LogPane::LogAddLine(const std::string& line) {
    {
        std::lock_guard<std::mutex> g(fLock);
        // A new line, also after a text set without its last line end.
        if (!fText.empty() && fText.back() != '\n') fText += '\n';
        fText += line;
        if (line.empty() || line.back() != '\n') fText += '\n';
    }
    // Called outside the block because Changed takes the same mutex, which is not recursive.
    Changed();
}

std::string TWin32LogPane::LogText() const {
    std::lock_guard<std::mutex> g(fLock);
    // Like a memo's text: every line ends with a line end.
    return fText.empty() || fText.back() == '\n' ? fText : fText + '\n';
}

void TWin32LogPane::SetLogText(const std::string& text) {
    {
        std::lock_guard<std::mutex> g(fLock);
        fText = text;
    }
    Changed();
}

// One refresh waits in the window's queue at a time; it shows the text as it
// is when it runs.
void TWin32LogPane::Changed() {
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fRefreshPosted) return;
        fRefreshPosted = true;
    }
    PostToWindowThread([this] {
        std::string text;
        {
            std::lock_guard<std::mutex> g(fLock);
            // Cleared under the lock that covers the copy: a later line posts a new refresh, an
            // earlier one is already in `text`.
            fRefreshPosted = false;
            text = fText;
        }
        fPane.SetAllText(text);
    });
}

void TWin32LogPane::SetChosenFile(bool backupTarget, const std::string& file) {
    PostToWindowThread([this, backupTarget, file] {
        if (OnChosenFile) OnChosenFile(backupTarget, file);
    });
}

void TWin32ProgressBar::SetMax(int max) { PostMessageW(fBar, PBM_SETRANGE32, 0, max > 0 ? max : 0); }
void TWin32ProgressBar::SetPosition(int position) { PostMessageW(fBar, PBM_SETPOS, position, 0); }

void TWin32ProgressBar::SetVisible(bool visible) {
    PostToWindowThread([bar = fBar, visible] { ShowWindow(bar, visible ? SW_SHOWNA : SW_HIDE); });
}

void TWin32ProgressText::SetText(const std::string& text) {
    PostToWindowThread([label = fLabel, text] { SetWindowTextW(label, Wide(text).c_str()); });
}

void TWin32ProgressButton::SetVisible(bool visible) {
    // Set at once, so Visible answers with the latest request before the window has caught up.
    fVisible = visible;
    PostToWindowThread([button = fButton, visible] { ShowWindow(button, visible ? SW_SHOWNA : SW_HIDE); });
}

void TWin32ProgressButton::SetEnabled(bool enabled) {
    PostToWindowThread([button = fButton, enabled] { EnableWindow(button, enabled); });
}

TWin32ProgressButton::ClickHandler TWin32ProgressButton::OnClick() const {
    std::lock_guard<std::mutex> g(fLock);
    // The copy lets a handler call SetOnClick while it runs without blocking on fLock.
    return fHandler;
}

void TWin32ProgressButton::SetOnClick(ClickHandler handler) {
    std::lock_guard<std::mutex> g(fLock);
    fHandler = std::move(handler);
}

}  // namespace tresorio::win32ui
