/*
 * Holds the single progress window and directs progress calls to its TProgressBaseEx. The window
 * is created on the first ShowProgressForm and then reused until FreeProgressForms.
 */
#include "framework/progress_form.h"

#include "framework/log.h"

namespace tresorio {
namespace {
TProgressFormFactory gFactory;
std::unique_ptr<TPFF> gForm;
}  // namespace

TPFF::TPFF() { fProgressBase.SetDoDisableTaskWindows(true); }

void TPFF::UnlinkControls() {
    // Must come first, because the disabled windows can be enabled only through the window link
    // removed below.
    fProgressBase.EnableTaskWindows();
    fProgressBase.SetProgressButtonLink(nullptr);
    fProgressBase.SetProgressBarLink(nullptr);
    fProgressBase.SetProgressLabelLink(nullptr);
    fProgressBase.SetProgressFormLink(nullptr);
}

void TPFF::FormClosed(bool shiftHeld) {
    GlobalLogP(nullptr, 0, "PB Close");
    fProgressBase.EnableTaskWindows();
    // Lasts beyond this closing: later showings leave the other windows enabled too.
    if (shiftHeld) fProgressBase.SetDoDisableTaskWindows(false);
    if (fOnClose) fOnClose();
}

void SetProgressFormFactory(TProgressFormFactory factory) { gFactory = std::move(factory); }

bool ShowProgressForm(TPFF::TCloseEvent onClose) {
    if (!gForm) {
        if (!gFactory) return false;
        gForm = gFactory();
        if (!gForm) return false;
    }
    SetProgressReceiver(&gForm->ProgressBase());
    // Replaces the close event on every call, so passing none removes the earlier one.
    gForm->SetOnClose(std::move(onClose));
    return true;
}

TPFF* ProgressForm() { return gForm.get(); }

void FreeProgressForms() {
    try {
        gForm.reset();
    } catch (...) {
    }
}

}  // namespace tresorio
