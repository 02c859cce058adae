// The window's worker (TJobThread) with its end delivered through Qt's
// queued calls. The worker never touches a widget.
#pragma once
#include <QObject>
#include <functional>

#include "app/job_thread.h"

namespace tresorio::gui {

class TActionRunner : public QObject {
    Q_OBJECT
public:
    explicit TActionRunner(QObject* parent = nullptr);

    // Starts `work` on a new thread; `done` runs on this object's thread once
    // `work` has returned. False while an action runs.
    bool Start(std::function<void()> work, std::function<void()> done) {
        return fThread.Start(std::move(work), std::move(done));
    }
    bool Running() const { return fThread.Running(); }

private:
    // Joined before the object goes; a queued call to an object that is
    // being destroyed is dropped.
    TJobThread fThread;
};

}  // namespace tresorio::gui
