// The application-wide error handlers, the system error text and the fatal exit.
#include <atomic>
#include <string>

#include "framework/app_title.h"
#include "framework/dialogs.h"
#include "framework/err.h"
#include "framework/log.h"
#include "framework/taskbar_progress.h"
#include "platform/fatal_exit.h"
#include "platform/last_error.h"

namespace tresorio {
namespace {

std::atomic<TMMsgError> gOnError{nullptr};
std::atomic<TMMsgInfo> gOnInfo{nullptr};
std::atomic<TMMsgLog> gOnLog{nullptr};

}  // namespace

void SetAppErrorHandlers(TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog) {
    gOnError = onError;
    gOnInfo = onInfo;
    gOnLog = onLog;
}

void SetAppErrorHandlers(bool loadTexts, TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog) {
    SetAppErrorHandlers(onError, onInfo, onLog);
    if (loadTexts) LoadErrorTexts();
}

TMMsgError AppErrorHandler() { return gOnError.load(); }
TMMsgInfo AppInfoHandler() { return gOnInfo.load(); }
TMMsgLog AppLogHandler() { return gOnLog.load(); }

void AppErrorDialogHandler(Sender sender, int errCode, const std::string& msg, const std::string& title,
                           bool prnError, bool /*getStrFromErr*/) {
    // Re-formatting is always on here: a text that already carries its
    // template's wording comes through unchanged.
    // The task-bar button shows the error state while the box is open (the
    // box itself logs the "[MB:VW:ERR]" line and plays the error sound).
    struct TaskBarError {
        bool hadProgress = TaskBarShowsProgress();
        TaskBarError() { TaskBarSetState(TTaskBarState::tbsError); }
        ~TaskBarError() {
            if (hadProgress)
                TaskBarSetState(TTaskBarState::tbsNormal);
            else
                TaskBarClear();
        }
    } taskBar;
    MsgError(sender, errCode, FormatErrorText(errCode, msg), title.empty() ? ApplicationTitle() : title, prnError,
             false);
}

void AppInfoDialogHandler(Sender sender, const std::string& msg, const std::string& title,
                          const std::string& msgData, const std::string& displayOptions) {
    MsgInfo(sender, msg, title.empty() ? ApplicationTitle() : title, displayOptions, msgData);
}

namespace {

// The system errors an operator meets most (a held file, a full disk, a
// missing or protected folder), in Czech whatever the system's language:
// a Windows in English, and Wine, would otherwise speak English in Czech
// lines.
std::string CzechSystemErrorText(int n) {
    if (n == 0) return "";
    if (IsFileInUseError(n)) return "soubor používá jiný program (chyba sdílení)";
    if (IsNoRoomError(n)) return "na disku není dost místa";
    if (n == kErrAccessDenied) return "přístup odepřen";
    if (n == kErrDirNotEmpty) return "složka není prázdná";
    if (n == kErrNotFound) return "soubor nebyl nalezen";
    if (n == kErrPathNotFound) return "cesta nebyla nalezena";
    return "";
}

}  // namespace

std::string SysErrorText(int n) {
    std::string text = CzechSystemErrorText(n);
    if (text.empty()) text = SystemErrorMessage(n);
    for (size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.replace(pos, 2, " ");
    if (text.empty()) text = "Error";
    return text + " [" + std::to_string(n) + "]";
}

namespace {
thread_local int tDeferFatalDepth = 0;
}  // namespace

TDeferFatalExitScope::TDeferFatalExitScope() { ++tDeferFatalDepth; }
TDeferFatalExitScope::~TDeferFatalExitScope() { --tDeferFatalDepth; }

void FatalAppExitQV(const std::string& msg) {
    if (tDeferFatalDepth > 0) {
        GlobalLog(nullptr, 0, "FatalAppExitQV odloženo do spuštění služeb: " + msg);
        throw ExceptionQVFatal(msg);
    }
    GlobalLog(nullptr, 0, "FatalAppExitQV Fatální ukončení aplikace " + msg);
    GlobalLogFlush();
    FatalExit(msg);
}

}  // namespace tresorio
