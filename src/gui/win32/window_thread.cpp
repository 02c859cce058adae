/*
 * Carries work to the window's thread through a message-only window. Posted work is a heap copy
 * that ReceiverProc deletes after running it; sent work stays the waiting caller's.
 * InitWindowThread comes first, on the thread that pumps messages.
 */
#include "gui/win32/window_thread.h"

#include <windows.h>

namespace tresorio::win32ui {

namespace {

constexpr UINT kPosted = WM_APP + 1;
constexpr UINT kSent = WM_APP + 2;
HWND gReceiver = nullptr;
DWORD gThread = 0;

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPosted) {
        auto* work = reinterpret_cast<std::function<void()>*>(lp);
        (*work)();
        delete work;
        return 0;
    }
    if (msg == kSent) {
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void InitWindowThread() {
    if (gReceiver) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TresorioWindowThread";
    RegisterClassExW(&wc);
    gReceiver = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                nullptr);
    gThread = GetCurrentThreadId();
}

// Before InitWindowThread every thread counts as the window's, so RunOnWindowThreadVoid runs work
// in place.
bool OnWindowThread() { return !gReceiver || GetCurrentThreadId() == gThread; }

void PostToWindowThread(std::function<void()> work) {
    if (!gReceiver) return;
    auto* held = new std::function<void()>(std::move(work));
    // A successful post hands `held` to the queue; a failed one leaves it to be deleted here.
    if (!PostMessageW(gReceiver, kPosted, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

void DiscardPostedWork() {
    // PeekMessageW sees only the calling thread's queue, so another thread could not remove
    // anything.
    if (!gReceiver || !OnWindowThread()) return;
    MSG msg;
    while (PeekMessageW(&msg, gReceiver, kPosted, kPosted, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
}

void RunOnWindowThreadVoid(const std::function<void()>& work) {
    if (OnWindowThread()) {
        work();
        return;
    }
    SendMessageW(gReceiver, kSent, 0, reinterpret_cast<LPARAM>(&work));
}

}  // namespace tresorio::win32ui
