// The window's thread and the others: a piece of work handed to the thread
// that made the window, by a posted message (no waiting) or a sent one (the
// caller waits; a question asked by the worker is answered this way). A
// message-only window on the window's thread receives them.
#pragma once
#include <functional>
#include <type_traits>

namespace tresorio::win32ui {

// Makes the receiving window on the calling thread (once, before the first call).
void InitWindowThread();
bool OnWindowThread();
// Runs `work` on the window's thread later; dropped when there is none.
void PostToWindowThread(std::function<void()> work);
// Drops the posted work that has not run yet (the window it was for is gone).
void DiscardPostedWork();
// Runs `work` on the window's thread and waits for it (at once on that thread).
void RunOnWindowThreadVoid(const std::function<void()>& work);

template <typename F>
auto RunOnWindowThread(F&& work) -> decltype(work()) {
    using R = decltype(work());
    if constexpr (std::is_void_v<R>) {
        RunOnWindowThreadVoid(work);
    } else {
        R result{};
        RunOnWindowThreadVoid([&] { result = work(); });
        return result;
    }
}

}  // namespace tresorio::win32ui
