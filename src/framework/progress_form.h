// The stand-alone progress window ("Průběh"): one per process, made on first
// use by the factory the GUI installs. It owns a TProgressBaseEx linked to its
// text, stop button, bar and itself, with the other windows disabled while it
// shows.
#pragma once
#include <functional>
#include <memory>

#include "framework/progress_base.h"

namespace tresorio {

inline const char* const kProgressFormCaption = "Průběh";
inline const char* const kProgressFormLabel = "Průběh:";
inline const char* const kProgressFormStopButton = "Zrušit";

class TPFF {
public:
    using TCloseEvent = std::function<void()>;
    virtual ~TPFF() = default;
    TProgressBaseEx& ProgressBase() { return fProgressBase; }
    void SetOnClose(TCloseEvent onClose) { fOnClose = std::move(onClose); }
    // What closing the window does: logs "PB Close", enables the other windows
    // again, stops disabling them when Shift is held, and fires the close event.
    void FormClosed(bool shiftHeld);

protected:
    // The concrete window links its controls: ProgressBase().ShowPBAssignEventsqvPB(...)
    // and SetProgressFormLink(window view).
    TPFF();
    // The concrete window's controls die before this base: its destructor calls
    // this first, so that the progress object never touches them afterwards.
    void UnlinkControls();

private:
    TProgressBaseEx fProgressBase;
    TCloseEvent fOnClose;
};

// Process-wide state: the factory and the one window; a front end that wants
// the window installs the factory at its start (none does today), shutdown frees it.
using TProgressFormFactory = std::function<std::unique_ptr<TPFF>()>;
// Installed by the GUI; without one ShowProgressForm does nothing.
void SetProgressFormFactory(TProgressFormFactory factory);

// Makes the single progress window on first use, registers its progress object
// as the receiver of GlobalProgress and sets its close event. False when no
// window can be made.
bool ShowProgressForm(TPFF::TCloseEvent onClose = nullptr);
// The window, when one was made.
TPFF* ProgressForm();
// Frees the progress window at shutdown; never throws.
void FreeProgressForms();

}  // namespace tresorio
