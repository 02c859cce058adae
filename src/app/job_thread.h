// Runs one action at a time on a worker thread, for every view of the main
// window. The worker never touches the window: `post` hands the end back to
// the window's thread (a queued call, a posted message), where `done` runs.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

namespace tresorio {

class TJobThread {
public:
    // Hands a piece of work to the window's thread without waiting.
    using TPost = std::function<void(std::function<void()>)>;
    explicit TJobThread(TPost post) : fPost(std::move(post)) {}
    // Waits for a running action (its end is then not delivered, as the
    // window that would receive it is going).
    ~TJobThread();
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    // Starts `work` on a new thread; `done` runs on the window's thread once
    // `work` has returned, and Running() is true until then. False while an
    // action runs.
    bool Start(std::function<void()> work, std::function<void()> done);
    bool Running() const { return fRunning; }
    // Waits until the worker's thread has ended (its end is then delivered
    // only if the window's thread still takes posted work).
    void Wait();

private:
    TPost fPost;
    std::thread fThread;
    std::atomic<bool> fRunning{false};
};

}  // namespace tresorio
