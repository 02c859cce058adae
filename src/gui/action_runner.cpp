#include "gui/action_runner.h"

#include <QMetaObject>

namespace tresorio::gui {

TActionRunner::~TActionRunner() {
    if (fThread.joinable()) fThread.join();
}

bool TActionRunner::Start(std::function<void()> work, std::function<void()> done) {
    if (fRunning) return false;
    if (fThread.joinable()) fThread.join();
    fRunning = true;
    fThread = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        try {
            work();
        } catch (...) {
            // An action records its failures in its TErr; nothing may end the thread.
        }
        // The runner outlives the thread (its destructor joins it); a queued
        // call to an object that is being destroyed is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                fRunning = false;
                if (done) done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace tresorio::gui
