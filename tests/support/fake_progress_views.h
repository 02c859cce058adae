// Fakes of the controls a progress object drives; they record what they were told.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/progress_views.h"
#include "framework/taskbar_progress.h"

namespace tresorio::test {

class FakeBar : public TProgressBarView {
public:
    void SetMax(int m) override { max = m; }
    void SetPosition(int p) override { position = p; }
    void SetVisible(bool v) override { visible = v; }
    // Starts at -100, so a bar that was never told anything is not mistaken for one set to 0.
    int max = -100, position = -100;
    bool visible = false;
};

class FakeLabel : public TProgressTextView {
public:
    void SetText(const std::string& t) override { text = t; }
    std::string text;
};

class FakeButton : public TProgressButtonView {
public:
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    void SetEnabled(bool e) override { enabled = e; }
    ClickHandler OnClick() const override { return onClick; }
    void SetOnClick(ClickHandler h) override {
        // Throws before the assignment, so the earlier handler stays in place, as after a swap
        // that failed.
        if (refuseSwap) throw std::runtime_error("no swap");
        onClick = std::move(h);
    }
    // Calls the handler even while the button is hidden or disabled; a test that cares checks
    // those flags itself.
    void Click() {
        if (onClick) onClick();
    }
    bool visible = true, enabled = true, refuseSwap = false;
    ClickHandler onClick;
};

class FakeWindow : public TProgressWindowView {
public:
    bool Visible() const override { return visible; }
    // Counts every call, also when the window is already visible.
    void Show() override { visible = true; ++shows; }
    void Hide() override { visible = false; }
    void SetEnabled(bool e) override { enabled = e; }
    void Repaint() override { ++repaints; }
    void SetTitle(const std::string& t) override { title = t; }
    WindowId Parent() const override { return parent; }
    void SetParent(WindowId p) override { parent = p; }
    // Only the one window in visibleParent counts as visible. Both sides start as null, so a null
    // id answers true until a test sets it.
    bool WindowVisible(WindowId w) const override { return w == visibleParent; }
    // Answers the list the test put into others and keeps a copy, to compare with enabledAgain
    // later.
    std::vector<WindowId> DisableOtherWindows() override {
        disabledOthers = others;
        return others;
    }
    // Appends instead of replacing, so windows enabled twice appear twice.
    void EnableWindows(const std::vector<WindowId>& w) override { enabledAgain.insert(enabledAgain.end(), w.begin(), w.end()); }
    bool visible = false, enabled = true;
    int shows = 0, repaints = 0;
    std::string title;
    WindowId parent = nullptr, visibleParent = nullptr;
    std::vector<WindowId> others, disabledOthers, enabledAgain;
};

class FakeTimer : public TProgressTimer {
public:
    // A second Start replaces the interval and the callback of the first.
    void Start(uint32_t ms, std::function<void()> tick) override {
        interval = ms;
        onTick = std::move(tick);
        running = true;
    }
    void Stop() override { running = false; }
    // No time passes by itself: the interval is only recorded, and each Fire is one tick. After
    // Stop the callback is still stored, but running keeps it from being called.
    void Fire() {
        if (running && onTick) onTick();
    }
    uint32_t interval = 0;
    bool running = false;
    std::function<void()> onTick;
};

class FakeTaskBar : public TTaskBarProgress {
public:
    // Keeps every state in order, repeats included, so a test can check the whole sequence and not
    // just the last one.
    void SetState(TTaskBarState s) override { states.push_back(s); state = s; }
    void SetValue(int p, int m) override { position = p; max = m; }
    TTaskBarState state = TTaskBarState::tbsNoProgress;
    std::vector<TTaskBarState> states;
    int position = 0, max = 0;
};

}  // namespace tresorio::test
