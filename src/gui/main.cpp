// tresorio: the program with its window. The same start and shutdown as
// tresorio-cli, with the window's message boxes, input box and file choosers
// as the dialog handlers, then the main window until it closes.
#include <QApplication>
#include <memory>

#include "app/command_line_mode.h"
#include "app/go_command.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/log.h"
#include "gui/main_window.h"
#include "gui/qt_messages.h"
#include "gui/visual_styles.h"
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

    if (CmdLineQV().IsThereSwitchHelp()) {
        // The help text in a plain box; nothing else starts.
        gui::TQtMessages box;
        TMessageBoxData data;
        data.title = "Tresorio";
        data.text = CommandLineHelpText() + kVerifyHelpLine;
        box.ShowMessageBox(data);
        CloseInstanceObjects();
        return 0;
    }

    TStartupOptions options;
    options.Version = TRESORIO_VERSION;
    gui::TQtMessages* dialogs = nullptr;
    options.InstallDialogs = [&dialogs] {
        auto handler = std::make_unique<gui::TQtMessages>();
        dialogs = handler.get();
        RegisterWinMessages(std::move(handler));
    };
    if (StartupCheck(options)) {
        if (gui::AvailableStyleNames().size() >= 2) gui::ApplyVisualStyle(QString::fromStdString(ReadThemeSetting()));
        gui::TWindowHooks hooks;
        hooks.procedures = ActionProcedures();
        gui::TMainWindow main(hooks);
        // The window owns the framework's boxes (they stay registered until shutdown).
        if (dialogs) dialogs->SetOwner(&main);
        main.show();
        app.exec();
    }
    FrameworkShutdown();
    CloseInstanceObjects();
    return 0;
}
