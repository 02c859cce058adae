// The receiver of GlobalProgress: keeps position, maximum, text and the stop
// request, and drives the linked controls (bar, stop button, text, window).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/progress.h"
#include "framework/progress_views.h"

namespace tresorio {

class TProgressBase : public TProgressReceiver {
public:
    using TStopEvent = std::function<void()>;

    // The step of the running indicator (maximum -1).
    static constexpr uint32_t kRunningStepMs = 200;
    static constexpr int kRunningMax = 10;

    TProgressBase();
    ~TProgressBase() override;
    TProgressBase(const TProgressBase&) = delete;
    TProgressBase& operator=(const TProgressBase&) = delete;

    // Registers this object as the receiver of GlobalProgress and unlinks any
    // progress window.
    void ShowPBAssignEventsqvPB();
    // The same, and links the bar, the stop button and the text control.
    void ShowPBAssignEventsqvPB(TProgressBarView* bar, TProgressButtonView* button, bool allowSetEnabled,
                                bool allowSetVisible, TProgressTextView* label);

    bool ShowPB(Sender sender, int position, TProgressAbort abort, const std::string& text, int max) override;
    // Sets the stop event and shows the stop button when one is given.
    bool ShowPBEx(Sender sender, int position, TStopEvent onStopEx, const std::string& text, int max);
    // Stops the running indicator and hides; with setProgressZero the task-bar
    // progress is cleared too.
    void HideProgress(Sender sender, bool setProgressZero);

    void SetProgressFormLink(TProgressWindowView* window);
    void SetProgressButtonLink(TProgressButtonView* button);
    void SetProgressBarLink(TProgressBarView* bar) { fBar = bar; }
    void SetProgressLabelLink(TProgressTextView* label) { fLabel = label; }
    // The timer of the running indicator (not owned). Without one the indicator
    // advances by the clock whenever a progress call arrives.
    void SetTimer(TProgressTimer* timer);

    // What a click on the linked stop button does.
    void StopClicked();
    // One step of the running indicator (the timer calls it).
    void RunningIndicatorStep();

    virtual void ShowPBForm();
    virtual void HidePBForm();
    virtual void RepaintPB();

    int Position() const { return fPos; }
    int Max() const { return fMax; }
    const std::string& ProgressText() const { return fProgressText; }
    // The text as shown: general prefix, text (each line with ShowPBTextPrefix), suffix.
    std::string ShownText() const;
    bool Visible() const { return fVisible; }
    bool StopVisible() const { return fStopVisible; }
    bool Running() const { return fRunning; }
    uint64_t LastProgressShowTC64() const { return fLastShowTick; }

    // Written by the Cancel button's thread, read by the work's.
    std::atomic<bool> Stopped{false};
    bool ProgressButtonLinkAllowSetVisible = true;
    bool ProgressButtonLinkAllowSetEnabled = false;
    TStopEvent OnStop;
    TStopEvent OnStopEx;
    std::string ShowPBGeneralTextPrefix;
    std::string ShowPBGeneralTextSuffix;
    std::string ShowPBTextPrefix;

protected:
    // Codes the extended object answers (-16, -17); base: false / true.
    virtual bool HandleExtendedCode(int position, int max);
    TProgressWindowView* FormLink() const { return fForm; }

private:
    void SetStopVisible(bool visible);
    void ApplyPosition(int position, bool clearTaskBarOnHide);
    void SetVisibleState(bool visible, bool clearTaskBar, bool always = false);
    void ApplyText(const std::string& text);
    void SetMaxValue(int max);
    void StopRunning();
    void CatchUpRunning();
    void PushBar();

    TProgressBarView* fBar = nullptr;
    TProgressButtonView* fButton = nullptr;
    TProgressButtonView::ClickHandler fButtonOriginal;
    bool fButtonSwapped = false;
    TProgressTextView* fLabel = nullptr;
    TProgressWindowView* fForm = nullptr;
    TProgressWindowView::WindowId fFormParentOri = nullptr;
    TProgressTimer* fTimer = nullptr;
    int fPos = 0;
    int fMax = 0;
    std::string fProgressText;
    bool fVisible = false;
    bool fStopVisible = false;
    bool fRunning = false;
    uint64_t fRunningTick = 0;
    uint64_t fLastShowTick = 0;
};

// The progress object of the stand-alone progress window: may disable every
// other window of the program while its window shows.
class TProgressBaseEx : public TProgressBase {
public:
    ~TProgressBaseEx() override;
    void ShowPBForm() override;
    void HidePBForm() override;
    bool DoDisableTaskWindows() const { return fDoDisableTaskWindows; }
    void SetDoDisableTaskWindows(bool disable);
    // Enables again exactly the windows this object disabled.
    void EnableTaskWindows();

protected:
    bool HandleExtendedCode(int position, int max) override;

private:
    bool fDoDisableTaskWindows = false;
    std::vector<TProgressWindowView::WindowId> fTaskWindowsList;
    bool fTaskWindowsDisabled = false;
};

}  // namespace tresorio
