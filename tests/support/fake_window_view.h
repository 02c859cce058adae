// A view of the main window without a toolkit: what the controller asks of
// it, as a list of events, and a window's thread whose posted calls wait
// until the test runs them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_controller.h"

namespace tresorio::test {

class FakeWindowView : public TWindowView {
public:
    TActionRequest Snapshot() const override { return request; }
    void SetRunControlsEnabled(bool enabled) override { events.push_back(enabled ? "controls on" : "controls off"); }
    void SetCancelEnabled(bool enabled) override { events.push_back(enabled ? "cancel on" : "cancel off"); }
    void HideWindow() override { events.push_back("hide"); }
    void RequestClose() override {
        events.push_back("close asked");
        if (onClose) onClose();
    }
    void SaveSettings() override { events.push_back("settings saved"); }
    bool ActionSelectorEnabled() const override { return true; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override { caption = text; }
    void ShowAction(int index) override { events.push_back("action " + std::to_string(index)); }
    void SetFileField(bool backupTarget, const std::string& file) override {
        (backupTarget ? request.targetFile : request.sourceFile) = file;
        events.push_back((backupTarget ? "target " : "source ") + file);
    }
    bool UserRestoreKeysHeld() const override { return false; }
    bool ShiftHeld() const override { return false; }

    // The window's thread, as TJobThread::TPost.
    std::function<void(std::function<void()>)> Post() {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> lock(fMutex);
            fPosted.push_back(std::move(call));
            fPostedOne.notify_all();
        };
    }
    // Waits (a safety limit, not a speed goal) for a posted call and runs
    // what was posted; false when nothing came.
    bool RunPosted() {
        std::deque<std::function<void()>> calls;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            if (!fPostedOne.wait_for(lock, std::chrono::seconds(60), [this] { return !fPosted.empty(); }))
                return false;
            calls.swap(fPosted);
        }
        for (auto& call : calls) call();
        return true;
    }

    TActionRequest request;
    std::string caption = "Tresorio pro Korvi";
    std::vector<std::string> events;
    std::function<void()> onClose;

private:
    std::mutex fMutex;
    std::condition_variable fPostedOne;
    std::deque<std::function<void()>> fPosted;
};

}  // namespace tresorio::test
