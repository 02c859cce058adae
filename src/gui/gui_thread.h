// Running a piece of work on the window's thread from any thread: directly
// when the caller is that thread, else queued to it, and (for RunOnGuiThread)
// waiting until it has run. A worker that asks a question this way is blocked
// until the operator has answered it on the window's thread.
#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <utility>

namespace tresorio::gui {

inline bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs `work` on the window's thread and returns its result.
template <typename F>
auto RunOnGuiThread(F&& work) -> decltype(work()) {
    using R = decltype(work());
    if (OnGuiThread()) return work();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(work), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Runs `work` on the thread of `context` without waiting; dropped when
// `context` is destroyed before it runs.
template <typename F>
void PostToGuiThread(QObject* context, F&& work) {
    if (!context) return;
    if (OnGuiThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, std::forward<F>(work), Qt::QueuedConnection);
}

}  // namespace tresorio::gui
