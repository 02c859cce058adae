/*
 * Takes a windowed program from its command line to its exit code: a help switch ends after one
 * message box, otherwise startup, window and framework shutdown follow. A refused start skips only
 * the window. Both paths close the instance objects last.
 */
#include "app/window_program.h"

#include "app/command_line_mode.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"

namespace tresorio {

int RunWindowProgram(const TWindowProgram& program) {
    if (CmdLineQV().IsThereSwitchHelp()) {
        // The help text in a plain box; nothing else starts.
        std::unique_ptr<TQVWinMessages> box = program.makeDialogs();
        TMessageBoxData data;
        data.title = "Tresorio";
        data.text = CommandLineHelpText(program.version) + kVerifyHelpLine;
        box->ShowMessageBox(data);
        CloseInstanceObjects();
        return 0;
    }
    TStartupOptions options;
    options.Version = program.version;
    TQVWinMessages* dialogs = nullptr;
    options.InstallDialogs = [&] {
        std::unique_ptr<TQVWinMessages> handler = program.makeDialogs();
        // The raw pointer is taken before the move gives `handler` away; from then on `dialogs`
        // only borrows the object.
        dialogs = handler.get();
        RegisterWinMessages(std::move(handler));
    };
    if (StartupCheck(options)) program.runWindow(dialogs);
    FrameworkShutdown();
    CloseInstanceObjects();
    return 0;
}

}  // namespace tresorio
