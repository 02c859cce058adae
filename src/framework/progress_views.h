// The controls a progress object drives, as small interfaces: the Qt window
// adapts its widgets to them, the console front end draws a text line, tests
// use fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresorio {

class TProgressBarView {
public:
    virtual ~TProgressBarView() = default;
    virtual void SetMax(int max) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetVisible(bool visible) = 0;
};

class TProgressTextView {
public:
    virtual ~TProgressTextView() = default;
    virtual void SetText(const std::string& text) = 0;
};

class TProgressButtonView {
public:
    using ClickHandler = std::function<void()>;
    virtual ~TProgressButtonView() = default;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // The handler a click runs; a progress object swaps in its own while linked.
    virtual ClickHandler OnClick() const = 0;
    virtual void SetOnClick(ClickHandler handler) = 0;
};

// The window that holds the progress (the stand-alone progress window, or a
// panel that may have been moved into another window).
class TProgressWindowView {
public:
    using WindowId = const void*;  // identifies a window; nullptr = none
    virtual ~TProgressWindowView() = default;
    virtual bool Visible() const = 0;
    virtual void Show() = 0;  // also brings it to the top
    virtual void Hide() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Repaint() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual WindowId Parent() const = 0;
    virtual void SetParent(WindowId parent) = 0;  // nullptr: stands alone
    virtual bool WindowVisible(WindowId window) const = 0;
    // Disables every other enabled window of the program and names them, so
    // that exactly those can be enabled again.
    virtual std::vector<WindowId> DisableOtherWindows() = 0;
    virtual void EnableWindows(const std::vector<WindowId>& windows) = 0;
};

// A repeating timer on the main thread (drives the running indicator).
class TProgressTimer {
public:
    virtual ~TProgressTimer() = default;
    virtual void Start(uint32_t intervalMs, std::function<void()> onTick) = 0;
    virtual void Stop() = 0;
};

}  // namespace tresorio
