// Runs one action at a time on a worker thread and hands its end back to the
// window's thread. The worker never touches a widget: it reaches the window
// through queued calls only.
#pragma once
#include <QObject>
#include <functional>
#include <thread>

namespace tresorio::gui {

class TActionRunner : public QObject {
    Q_OBJECT
public:
    explicit TActionRunner(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for a running action (its end is then not delivered).
    ~TActionRunner() override;

    // Starts `work` on a new thread; `done` runs on this object's thread once
    // `work` has returned. False while an action runs.
    bool Start(std::function<void()> work, std::function<void()> done);
    bool Running() const { return fRunning; }

private:
    std::thread fThread;
    bool fRunning = false;
};

}  // namespace tresorio::gui
