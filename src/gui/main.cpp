// tresorio: the program with its window. The same start and shutdown as
// tresorio-cli, with the window's message boxes, input box and file choosers
// as the dialog handlers, then the main window until it closes.
#include <QApplication>
#include <memory>

#include "app/go_command.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "gui/main_window.h"
#include "gui/qt_messages.h"
#include "gui/visual_styles.h"
#include "app/window_program.h"
#include "app/window_settings.h"

#ifndef TRESORIO_VERSION
#define TRESORIO_VERSION ""
#endif

int main(int argc, char** argv) {
    using namespace tresorio;
    ApplyFolderOverridesFromEnvironment();
    CreateInstanceObjects(kInstanceName);
    QApplication app(argc, argv);
    app.setFont(gui::WindowFont());
    // A fatal end (too little disk space, no korvi.ini) is shown in a box first.
    gui::InstallFatalExitBox();

    TWindowProgram program;
    program.version = TRESORIO_VERSION;
    program.makeDialogs = [] { return std::make_unique<gui::TQtMessages>(); };
    program.runWindow = [&app](TQVWinMessages* dialogs) {
        if (gui::AvailableStyleNames().size() >= 2) gui::ApplyVisualStyle(QString::fromStdString(ReadThemeSetting()));
        gui::TWindowHooks hooks;
        hooks.procedures = ActionProcedures();
        gui::TMainWindow main(hooks);
        // The window owns the framework's boxes (they stay registered until shutdown).
        if (dialogs) static_cast<gui::TQtMessages*>(dialogs)->SetOwner(&main);
        main.show();
        app.exec();
    };
    return RunWindowProgram(program);
}
