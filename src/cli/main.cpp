// tresorio-cli: the program without a window, for schedulers and servers.
// It runs the same start and shutdown as the window, writes the log pane's
// lines to standard output and messages and errors to standard error, answers
// every question with its default (logged as automatic) and shows progress on
// standard error when that is a terminal.
//
// Exit codes: 0 done, 1 failed, 2 usage, 3 cancelled, 4 another copy running.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "app/command_line_mode.h"
#include "app/console_log_view.h"
#include "app/console_messages.h"
#include "app/console_progress.h"
#include "app/instance_objects.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/startup.h"
#include "app/stopped_services.h"
#include "app/window_action.h"
#include "app/window_settings.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "platform/console.h"
#include "platform/text.h"

#ifndef TRESORIO_VERSION
#define TRESORIO_VERSION ""
#endif

namespace {

enum ExitCode { exDone = 0, exFailed = 1, exUsage = 2, exCancelled = 3, exAlreadyRunning = 4 };

// The help text with the line ends a POSIX terminal expects.
std::string HelpForTerminal() {
    std::string text = tresorio::CommandLineHelpText(TRESORIO_VERSION) + tresorio::kVerifyHelpLine;
    for (size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.erase(pos, 1);
    return text;
}

int ExitCodeOf(tresorio::TOpResult result) {
    using tresorio::TOpResult;
    return result == TOpResult::orDone ? exDone : result == TOpResult::orCancelled ? exCancelled : exFailed;
}

// Ctrl+C acts as the Cancel button and also raises the closing flag, so the
// waits end too.
void OnInterrupt() { tresorio::ProcessCancel().Interrupt(); }

// The window's command-line mode: the installation is discovered when the
// window is made (its lines go to standard output), then "/backup" (which
// wins over "/restore") runs the Go command on the file value. The exit code
// tells how the action ended.
int RunAction() {
    using namespace tresorio;
    TCmdLineMode mode = ReadCmdLineMode();
    if (mode.action == TCmdLineAction::claNone) {
        std::string help = HelpForTerminal();
        WriteStdText(TStdStream::ssErr, help);
        return exUsage;
    }
    if (!mode.usageError.empty()) {
        MsgError(nullptr, 0, mode.usageError, "", false, false);
        return exUsage;
    }
    TConsoleLogView view;
    TKorviTresorio presenter(view);
    presenter.DiscoverInstallation(true, true);
    RestartServicesLeftStopped(presenter);
    if (Trim(mode.fileName).empty()) {
        MsgError(nullptr, 0, mode.missingFileText, "", false, false);
        return exUsage;
    }
    if (mode.action == TCmdLineAction::claVerify) {
        return ExitCodeOf(RunVerifyMode(presenter, mode.fileName));
    }
    TActionRequest request;
    request.action = mode.actionIndex;
    request.targetFile = mode.fileName;
    request.sourceFile = mode.fileName;
    request.settings = LoadWindowSettings();
    request.userRestoreMode = ReadUserRestoreMode(false);
    return ExitCodeOf(RunGoCommand(presenter, request));
}

}  // namespace

int main() try {
    using namespace tresorio;
    ApplyFolderOverridesFromEnvironment();
    CreateInstanceObjects(kInstanceName);

    if (CmdLineQV().IsThereSwitchHelp()) {
        std::string help = HelpForTerminal();
        WriteStdText(TStdStream::ssOut, help);
        CloseInstanceObjects();
        return exDone;
    }

    InstallInterruptHandler(OnInterrupt);
    std::unique_ptr<TConsoleProgress> progress;
    TStartupOptions options;
    options.Version = TRESORIO_VERSION;
    // Both front ends are one program: they share the settings, the log and the registry values.
    options.Folders.ProgramName = kInstanceName;
    options.CreateProgress = [&] {
        if (!StdErrIsTerminal()) return;
        progress = std::make_unique<TConsoleProgress>();
        progress->ShowPBAssignEventsqvPB();
    };
    options.InstallDialogs = [] { RegisterWinMessages(std::make_unique<TConsoleMessages>(), kMessageDialogKinds); };

    int code;
    if (!StartupCheck(options)) code = exAlreadyRunning;
    else if (ApplicationClosing()) code = exCancelled;
    else {
        // Closing the console waits for the job's end: the services run again then.
        SetConsoleJobRunning(true);
        code = RunAction();
        SetConsoleJobRunning(false);
    }
    if (code != exAlreadyRunning && code != exDone && ApplicationClosing()) code = exCancelled;

    FrameworkShutdown();
    progress.reset();
    CloseInstanceObjects();
    return code;
} catch (const std::bad_alloc&) {
    // Nothing may end the program with an uncaught exception.
    std::fputs("tresorio-cli: nedostatek paměti\n", stderr);
    return exFailed;
}
