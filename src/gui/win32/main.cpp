// tresorio.exe: the program with its Windows window. The same start and
// shutdown as tresorio-cli, with the system's message boxes, input box and
// choosers as the dialog handlers, then the main window until it closes.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <memory>

#include "app/go_command.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "app/window_program.h"
#include "app/window_settings.h"
#include "gui/win32/dialogs_win32.h"
#include "gui/win32/main_window.h"
#include "gui/win32/styles.h"
#include "gui/win32/window_thread.h"

#ifndef TRESORIO_VERSION
#define TRESORIO_VERSION ""
#endif

namespace {

void MessageLoop(tresorio::win32ui::TWin32MainWindow& window) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (window.Hwnd() && window.DialogMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int main() {
    using namespace tresorio;
    ApplyFolderOverridesFromEnvironment();
    CreateInstanceObjects(kInstanceName);
    // The shell's objects (the task-bar button, the folder chooser) want a
    // single-threaded apartment on the window's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    win32ui::InitWindowThread();
    // A fatal end (too little disk space, no korvi.ini) is shown in a box first.
    win32ui::InstallFatalExitBox();

    TWindowProgram program;
    program.version = TRESORIO_VERSION;
    program.makeDialogs = [] { return std::make_unique<win32ui::TWin32Messages>(); };
    program.runWindow = [](TQVWinMessages* dialogs) {
        win32ui::SelectStyle(ReadThemeSetting());
        win32ui::TWin32MainWindow window(ActionProcedures());
        // The window owns the framework's boxes (they stay registered until shutdown).
        auto* boxes = static_cast<win32ui::TWin32Messages*>(dialogs);
        if (boxes) boxes->SetOwner(window.Hwnd());
        window.Show();
        MessageLoop(window);
        if (boxes) boxes->SetOwner(nullptr);
    };
    const int code = RunWindowProgram(program);
    CoUninitialize();
    return code;
}
