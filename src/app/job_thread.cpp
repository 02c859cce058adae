#include "app/job_thread.h"

#include "framework/log.h"

namespace tresorio {

TJobThread::~TJobThread() { Wait(); }

void TJobThread::Wait() {
    if (fThread.joinable()) fThread.join();
}

bool TJobThread::Start(std::function<void()> work, std::function<void()> done) {
    if (fRunning) return false;
    if (fThread.joinable()) fThread.join();
    fRunning = true;
    fThread = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            // A job records its failures in its TErr; what escapes it is logged,
            // and nothing may end the thread.
            GlobalLog(nullptr, 0, std::string("Neočekávaná výjimka akce: ") + e.what());
        } catch (...) {
            GlobalLog(nullptr, 0, "Neočekávaná výjimka akce");
        }
        fPost([this, done = std::move(done)] {
            fRunning = false;
            if (done) done();
        });
    });
    return true;
}

}  // namespace tresorio
