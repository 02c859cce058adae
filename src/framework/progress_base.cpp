/*
 * Turns the calls of GlobalProgress into the state of one progress display (position, maximum,
 * text, stop flag, visibility) and pushes it to the linked bar, label, button, window and timer,
 * each of which may be missing. ShowPB is the entry: settings, queries and commands are answered
 * first, and an ordinary call then updates text, maximum, stop button and position in that order.
 * The object has to be registered as the receiver to get these calls, and its views are linked
 * afterwards, because registering drops the window link. TProgressBaseEx adds the disabling of
 * other windows around showing and hiding the form.
 */
#include "framework/progress_base.h"

#include "framework/app_closing.h"
#include "framework/app_title.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "framework/taskbar_progress.h"
#include "platform/clock.h"

namespace tresorio {

TProgressBase::TProgressBase() = default;

// The button's handler and the timer's callback both hold this object, so they are taken back
// first. Unregistering waits for calls other threads are making here, and does nothing if another
// receiver has taken over.
TProgressBase::~TProgressBase() {
    SetProgressButtonLink(nullptr);
    StopRunning();
    UnregisterProgressReceiver(this);
}

void TProgressBase::ShowPBAssignEventsqvPB() {
    SetProgressReceiver(this);
    SetProgressFormLink(nullptr);
}

void TProgressBase::ShowPBAssignEventsqvPB(TProgressBarView* bar, TProgressButtonView* button,
                                           bool allowSetEnabled, bool allowSetVisible, TProgressTextView* label) {
    ShowPBAssignEventsqvPB();
    fBar = bar;
    fLabel = label;
    // Both flags must be set before the button is linked, since SetProgressButtonLink reads the
    // visibility flag to decide whether it may hide the button.
    ProgressButtonLinkAllowSetEnabled = allowSetEnabled;
    ProgressButtonLinkAllowSetVisible = allowSetVisible;
    SetProgressButtonLink(button);
}

void TProgressBase::SetProgressFormLink(TProgressWindowView* window) {
    fForm = window;
    // The parent at the time of linking is kept because ShowPBForm moves the window back to it on
    // each showing.
    fFormParentOri = window ? window->Parent() : nullptr;
}

void TProgressBase::SetProgressButtonLink(TProgressButtonView* button) {
    // Only a completed swap is undone; otherwise there is no saved handler to give back.
    if (fButton && fButtonSwapped) {
        try {
            fButton->SetOnClick(fButtonOriginal);
        } catch (...) {
        }
    }
    fButton = button;
    fButtonOriginal = nullptr;
    fButtonSwapped = false;
    if (!button) return;
    // A button that refuses the swap stays linked; it just cannot stop anything.
    try {
        fButtonOriginal = button->OnClick();
        button->SetOnClick([this] { StopClicked(); });
        fButtonSwapped = true;
    } catch (...) {
        fButtonOriginal = nullptr;
    }
    if (ProgressButtonLinkAllowSetVisible) {
        try {
            button->SetVisible(false);
        } catch (...) {
        }
    }
    fStopVisible = false;
}

// A running indicator carries over to the new timer: the old one is stopped, the new one started,
// and the position stays as it was.
void TProgressBase::SetTimer(TProgressTimer* timer) {
    if (fTimer && fRunning) fTimer->Stop();
    fTimer = timer;
    if (fTimer && fRunning) fTimer->Start(kRunningStepMs, [this] { RunningIndicatorStep(); });
}

void TProgressBase::StopClicked() {
    GlobalLog(nullptr, 0, "Stisknuto STOP");
    Stopped = true;
    // Stopped alone would be lost the next time the display becomes visible; the process-wide
    // cancel keeps GlobalProgress answering "stop" until it is reset.
    ProcessCancel().RequestCancel();
    // Copies: a handler may relink or unlink the button.
    auto onStop = OnStop;
    auto onStopEx = OnStopEx;
    auto original = fButtonOriginal;
    if (onStop) onStop();
    if (onStopEx) onStopEx();
    if (original) original();
}

void TProgressBase::RunningIndicatorStep() {
    if (!fRunning) return;
    fPos = fPos >= kRunningMax ? 0 : fPos + 1;
    // Keeps the time of the last step current, so that CatchUpRunning counts from here if the
    // timer is unlinked while the indicator runs.
    fRunningTick = GetTickCount64QV();
    PushBar();
}

// Without a timer the indicator moves only when ShowPB is called, by the whole steps that have
// passed since the last move.
void TProgressBase::CatchUpRunning() {
    if (!fRunning || fTimer) return;
    uint64_t now = GetTickCount64QV();
    uint64_t steps = (now - fRunningTick) / kRunningStepMs;
    if (steps == 0) return;
    fPos = static_cast<int>((static_cast<uint64_t>(fPos) + steps) % (kRunningMax + 1));
    // Advances by whole steps, not to the current time, so the remainder counts next time: with a
    // step of 100 ms, 250 ms gives two steps and leaves 50 ms.
    fRunningTick += steps * kRunningStepMs;
    PushBar();
}

void TProgressBase::StopRunning() {
    if (!fRunning) return;
    fRunning = false;
    if (fTimer) fTimer->Stop();
}

// Asking again for the running indicator neither restarts its timer nor resets its time. A maximum
// of 0 or more ends it, and a value below -1 leaves everything as it is.
void TProgressBase::SetMaxValue(int max) {
    if (max == kProgressRunningMax) {
        fMax = kRunningMax;
        if (!fRunning) {
            fRunning = true;
            fRunningTick = GetTickCount64QV();
            if (fTimer) fTimer->Start(kRunningStepMs, [this] { RunningIndicatorStep(); });
        }
    } else if (max >= 0) {
        StopRunning();
        fMax = max;
    }
}

// The line prefix goes before each line, the general prefix and suffix once around the whole. With
// the line prefix "> ", "a\nb" becomes "> a\n> b", and an empty text becomes "> ".
std::string TProgressBase::ShownText() const {
    std::string body;
    if (ShowPBTextPrefix.empty()) {
        body = fProgressText;
    } else {
        size_t start = 0;
        while (true) {
            size_t nl = fProgressText.find('\n', start);
            body += ShowPBTextPrefix;
            if (nl == std::string::npos) {
                body.append(fProgressText, start, std::string::npos);
                break;
            }
            body.append(fProgressText, start, nl + 1 - start);
            start = nl + 1;
        }
    }
    return ShowPBGeneralTextPrefix + body + ShowPBGeneralTextSuffix;
}

void TProgressBase::ApplyText(const std::string& text) {
    fProgressText = text;
    if (fLabel) fLabel->SetText(ShownText());
}

void TProgressBase::SetStopVisible(bool visible) {
    // Remembered even when no button is linked.
    fStopVisible = visible;
    if (!fButton) return;
    if (ProgressButtonLinkAllowSetVisible) fButton->SetVisible(visible);
    if (ProgressButtonLinkAllowSetEnabled) fButton->SetEnabled(visible);
}

void TProgressBase::PushBar() {
    if (fBar) {
        fBar->SetMax(fMax);
        fBar->SetPosition(fPos);
    }
    TaskBarSetProgress(fPos, fMax);
}

void TProgressBase::SetVisibleState(bool visible, bool clearTaskBar, bool always) {
    if (visible == fVisible && !always) return;
    fVisible = visible;
    if (fBar) fBar->SetVisible(visible);
    if (visible) {
        // The display's own flag starts afresh; a cancel of the running
        // action stays raised (the action resets it when it starts).
        Stopped = false;
        ShowPBForm();
    } else {
        HidePBForm();
        if (clearTaskBar) TaskBarClear();
    }
}

void TProgressBase::ApplyPosition(int position, bool clearTaskBarOnHide) {
    fPos = position;
    // A maximum of 0 hides the display whatever the position: 5 of 100 shows it, 5 of 0 hides it.
    // The maximum must therefore be set before this runs.
    SetVisibleState(fMax > 0 && fPos >= 0, clearTaskBarOnHide);
    PushBar();
}

void TProgressBase::ShowPBForm() {
    if (!fForm) return;
    // A panel moved into another window goes back where it was linked, while
    // that window is there to hold it.
    if (fFormParentOri) fForm->SetParent(fForm->WindowVisible(fFormParentOri) ? fFormParentOri : nullptr);
    if (!fForm->Visible()) {
        std::string title;
        for (char c : ApplicationTitle())
            if (c != '\r' && c != '\n') title += c;
        fForm->SetTitle(title);
        fForm->Show();
    }
}

void TProgressBase::HidePBForm() {
    if (fForm) fForm->Hide();
}

void TProgressBase::RepaintPB() {
    if (fForm) fForm->Repaint();
}

// This class never disables other windows: the query answers false, and the setting is accepted
// without effect.
bool TProgressBase::HandleExtendedCode(int position, int) { return position != pcQueryDisableOthers; }

void TProgressBase::HideProgress(Sender, bool setProgressZero) {
    StopRunning();
    // Hidden even when this object thought it was: a modal box or the operator
    // may have shown the window meanwhile.
    SetVisibleState(false, setProgressZero, true);
}

bool TProgressBase::ShowPB(Sender sender, int position, TProgressAbort abort, const std::string& text, int max) {
    bool closing = ApplicationClosing() || ApplicationTerminating();
    if (closing) Stopped = true;

    switch (position) {
        case pcRepaint: RepaintPB(); return true;
        case pcQueryDisableOthers:
        case pcSetDisableOthers: return HandleExtendedCode(position, max);
        case pcSetSuffix: ShowPBGeneralTextSuffix = text; return true;
        case pcSetPrefix: ShowPBGeneralTextPrefix = text; return true;
        case pcRequestStop: Stopped = true; return true;
        case pcQueryStopped: return Stopped || closing;
        case pcQueryVisible: return fVisible;
        default: break;
    }

    // A modal box may have disabled them meanwhile.
    if (fForm && fForm->Visible() && fButton && fButton->Visible()) {
        fForm->SetEnabled(true);
        fButton->SetEnabled(true);
    }

    // Only pcAdvance and pcKeep, the negative codes above pcClearStop, go on to the ordinary
    // update below.
    if (position <= pcClearStop) {
        switch (position) {
            case pcHideKeepTaskBar: HideProgress(sender, false); break;
            case pcHide: HideProgress(sender, true); break;
            case pcClearStopShowForm:
                Stopped = false;
                // Shows the window without touching fVisible, so pcQueryVisible answers as before.
                ShowPBForm();
                break;
            case pcEnableForm:
                if (fForm) fForm->SetEnabled(true);
                break;
            // Clears position, maximum and text but not Stopped, which pcClearStop takes down.
            case pcReset:
                StopRunning();
                fMax = 0;
                fPos = 0;
                ApplyText("");
                SetStopVisible(false);
                HideProgress(sender, true);
                PushBar();
                break;
            case pcShowStop: SetStopVisible(true); break;
            case pcHideStop: SetStopVisible(false); break;
            case pcClearStop: Stopped = false; break;
            default: break;  // unknown commands change nothing
        }
        return !(Stopped || closing);
    }

    fLastShowTick = GetTickCount64QV();
    if (text != kProgressKeepText) ApplyText(text);
    SetMaxValue(max);
    if (abort == paEnabled) SetStopVisible(true);
    else if (abort == paDisabled) SetStopVisible(false);
    // Runs before the new position is worked out, so that pcKeep keeps the indicator's moved
    // position and not a stale one.
    CatchUpRunning();
    // From position 7, pcAdvance gives 8, pcKeep gives 7, and 40 gives 40.
    int newPos = position == pcAdvance ? fPos + 1 : position == pcKeep ? fPos : position;
    ApplyPosition(newPos, true);
    // Becoming visible clears the stop request, but a closing application still stops.
    return !(Stopped || closing);
}

bool TProgressBase::ShowPBEx(Sender sender, int position, TStopEvent onStopEx, const std::string& text, int max) {
    // Read before the move, which leaves the parameter in an unspecified state. An empty handler
    // hides the stop button.
    bool withStop = static_cast<bool>(onStopEx);
    OnStopEx = std::move(onStopEx);
    return ShowPB(sender, position, withStop ? paEnabled : paDisabled, text, max);
}

// --- TProgressBaseEx ---

TProgressBaseEx::~TProgressBaseEx() { EnableTaskWindows(); }

void TProgressBaseEx::ShowPBForm() {
    // The flag keeps a second showing from replacing the list of windows that the first one
    // disabled.
    if (FormLink() && fDoDisableTaskWindows && !fTaskWindowsDisabled) {
        fTaskWindowsList = FormLink()->DisableOtherWindows();
        fTaskWindowsDisabled = true;
    }
    TProgressBase::ShowPBForm();
}

void TProgressBaseEx::HidePBForm() {
    // Done before the form hides, so that another window can already take the focus when it goes.
    EnableTaskWindows();
    TProgressBase::HidePBForm();
}

void TProgressBaseEx::EnableTaskWindows() {
    if (!fTaskWindowsDisabled) return;
    // The flag and the list are cleared before the windows are enabled, so a nested call finds
    // nothing left to do.
    fTaskWindowsDisabled = false;
    auto list = std::move(fTaskWindowsList);
    fTaskWindowsList.clear();
    if (FormLink()) FormLink()->EnableWindows(list);
}

// Switching off enables the windows at once; switching on takes effect at the next ShowPBForm.
void TProgressBaseEx::SetDoDisableTaskWindows(bool disable) {
    fDoDisableTaskWindows = disable;
    if (!disable) EnableTaskWindows();
}

bool TProgressBaseEx::HandleExtendedCode(int position, int max) {
    if (position == pcQueryDisableOthers) return fDoDisableTaskWindows;
    // For pcSetDisableOthers the maximum carries the setting: 0 is off, any other value on.
    SetDoDisableTaskWindows(max != 0);
    return true;
}

}  // namespace tresorio
