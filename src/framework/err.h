// The error object: collects the numbered errors of one operation, logs each
// as it arrives and shows them once when its owner asks (HandleError).
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "framework/sender.h"

namespace tresorio {

// Handlers that start-up installs (SetAppErrorHandlers).
using TMMsgError = void (*)(Sender sender, int errCode, const std::string& msg,
                            const std::string& title, bool prnError, bool getStrFromErr);
using TMMsgInfo = void (*)(Sender sender, const std::string& msg, const std::string& title,
                           const std::string& msgData, const std::string& displayOptions);
using TMMsgLog = void (*)(Sender sender, int errNr, const std::string& what);
using TAddError = std::function<void(Sender sender, int code, const std::string& extra,
                                     bool handleError, bool logError)>;

enum TErrCreateOpt : unsigned { ecoNone = 0, ecoAssignDefaultMessages = 1 };
enum class TSetErrorStyle {
    sesAddError, sesAddErrorAndHandle, sesMsgError, sesMsgErrorInfo, sesMsgInfo, sesLogOnly, sesNone
};

struct TErrBackupData {
    int dLastECod = 0, dFirstECod = 0, dErrCounter = 0, dAddCounter = 0;
    std::string dEStr, dEStrMsg, dLastEExtraText, dFirstEExtraText;
};

class TErr {
public:
    explicit TErr(unsigned createOpts = ecoNone);
    ~TErr() = default;
    TErr(const TErr&) = delete;
    TErr& operator=(const TErr&) = delete;

    void AssignMessages(TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog);

    void AddError(int code, const std::string& extra = "", bool handleError = false, bool logError = true);
    void AddError(Sender sender, int code, const std::string& extra = "", bool handleError = false,
                  bool logError = true);
    void AddErrorException(const std::exception& e, const std::string& exceptionPrefix = "",
                           bool handleError = false, bool logError = true);
    void AddGetLastError(Sender sender, int code, const std::string& errText = "",
                         bool addErrIfGetLastError0 = true, const std::string& errTextIfGetLastError0 = "");
    void SetErrorTyp(TSetErrorStyle style, Sender sender, int errCode, const std::string& text);

    void HandleError(const std::string& msgPrefix = "");
    void HandleErrorOrOK(const std::string& msg = "");
    void ClearError();

    // Parks the pending state in `data` and clears it; puts a parked state
    // back in place of what was collected since.
    void BackupError(TErrBackupData& data);
    void RestoreError(const TErrBackupData& data);

    // Every member below reads or changes the whole state under the object's
    // lock, so a worker thread may add errors while the window reads them.
    int XLastError() const;
    std::string XLastErrorExtraText() const;
    int XFirstError() const;
    std::string XFirstErrorExtraText() const;
    bool IsError() const;
    bool NoError() const { return !IsError(); }
    int AddCounter() const;
    int ErrCounter() const;
    std::string EStr() const;
    std::string EStrMsg() const;
    void SetOnAddError(TAddError handler);

private:
    // Records the error under the lock (`handleError` only tells the add
    // hook); the callers show it afterwards, outside the lock.
    void DoAddError(Sender sender, int code, const std::string& extra, bool handleError, bool logError);
    void DoClearError();
    void AssignAppDefaultMessages();
    TMMsgError OnErrMsgError() const;
    TMMsgInfo OnErrMsgInfo() const;
    TMMsgLog OnMsgLog() const;
    // DoAddError, then HandleError when asked.
    void AddAndHandle(Sender sender, int code, const std::string& extra, bool handleError, bool logError);
    // DoAddError's work, with the lock held.
    void AddLocked(Sender sender, int code, const std::string& extra, bool handleError, bool logError);

    bool fDisplayingError = false;
    TAddError fOnAddError;
    TMMsgError FOnMsgError = nullptr;
    TMMsgInfo FOnMsgInfo = nullptr;
    TMMsgLog FOnMsgLog = nullptr;
    std::string fLastEExtraText, fEStr, fEStrMsg;
    int fLastECod = 0, fFirstECod = 0;
    std::string fFirstEExtraText;
    // Guards every field; recursive because the handlers run under it and may
    // read this object again. The error dialog of HandleError runs outside it.
    mutable std::recursive_mutex FCriticalSection;
    int fAddCounter = 0, fErrCounter = 0;
};

// Base of classes that report into a borrowed TErr.
class TObjectErrLink {
public:
    explicit TObjectErrLink(TErr* errLink) : fErrLink(errLink) {}
    virtual ~TObjectErrLink() = default;
    TErr* ErrLink() const { return fErrLink; }
    Sender LogSender = nullptr;

protected:
    TErr* fErrLink;
};

// Exceptions used inside an operation and turned into TErr entries where they leave it.
class ExceptionQVError : public std::runtime_error {
public:
    ExceptionQVError(Sender sender, int code, const std::string& msg)
        : std::runtime_error(msg), ErrCode(code), ExceptionSender(sender) {}
    int ErrCode;
    Sender ExceptionSender;
};

class ExceptionQVAborted : public std::runtime_error {
public:
    ExceptionQVAborted(Sender sender, const std::string& msg) : std::runtime_error(msg), ExceptionSender(sender) {}
    Sender ExceptionSender;
};

// The class name of an exception as the log and error texts show it.
std::string ExceptionClassName(const std::exception& e);

[[noreturn]] void RaiseQVError(Sender sender, int code, const std::string& text);
[[noreturn]] void RaiseQVAborted(Sender sender, const std::string& text);

// Codes: 0 no error; <= 1, 800..899 and 50000..59999 are not errors.
bool IsNoErrorCode(int code);
inline bool IsErrorCode(int code) { return !IsNoErrorCode(code); }
// "E001.01" for dotted codes, decimal otherwise; bracketed gives "[code]:".
std::string ErrorCodeToStr(int code, bool bracketed = false, bool emptyForNoError = false);
int ErrorStrToCode(const std::string& text, int defaultCode);

// The process-wide error text table (error_texts.h has the loader's details).
// LoadErrorTexts: the built-in tables QVERRORS and QVAPPERRORS, each followed
// by its override file in the program folder ("QVerrors.ini",
// "tresorio.errors.ini").
void LoadErrorTexts();
void ClearErrorTexts();         // back to empty (tests, shutdown)
// The template of a code with its escapes decoded; "%s" when there is none and
// extra is not empty, else "Neznámá chyba %s".
std::string GetErrorTemplate(int code, const std::string& extra);
// The operator's text of a code with its extra text: codes below 2 give the
// extra text alone; without extra text the template loses its "%s"; an extra
// text that already carries the template's wording stays as it is; otherwise
// the template + " %s %s" is filled with the extra text split at its first
// record separator (code 30). A template that does not format (a lone "%")
// is returned as it is.
std::string FormatErrorText(int code, const std::string& extra);
// Decodes the backslash escapes of a template (\r, \n, \t, \#065, \x41, ...).
std::string TextUnescape(const std::string& text);
// The system's text for error number n, CR LF as blanks, "Error" when none, then " [n]".
std::string SysErrorText(int n);

// The application-wide handlers (error dialog, info dialog, log line) that
// AssignAppDefaultMessages copies. The three-handler form only stores them;
// with loadTexts set LoadErrorTexts runs afterwards (what start-up calls).
// Process-wide state: the three handlers; set by framework start, taken down at shutdown.
void SetAppErrorHandlers(TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog);
void SetAppErrorHandlers(bool loadTexts, TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog);
TMMsgError AppErrorHandler();
TMMsgInfo AppInfoHandler();
TMMsgLog AppLogHandler();

// The handlers start-up installs: the error dialog (MsgError with the program
// title and FormatErrorText of the code and text) and the info dialog (MsgInfo).
// The log handler is ErrLogHandler of framework/log.h.
void AppErrorDialogHandler(Sender sender, int errCode, const std::string& msg, const std::string& title,
                           bool prnError, bool getStrFromErr);
void AppInfoDialogHandler(Sender sender, const std::string& msg, const std::string& title,
                          const std::string& msgData, const std::string& displayOptions);

// Logs "FatalAppExitQV Fatální ukončení aplikace <msg>", writes out the log
// and ends the process through the platform's fatal exit. Inside a
// TDeferFatalExitScope it throws ExceptionQVFatal instead.
[[noreturn]] void FatalAppExitQV(const std::string& msg);

// A fatal error raised while the process must not end yet.
class ExceptionQVFatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// While alive, a fatal error on this thread does not end the process: a job
// that holds the product's services stopped catches ExceptionQVFatal, ends
// failed, starts the services again and only then calls FatalAppExitQV.
// Scopes nest.
// Process-wide state: per thread, the depth of the TDeferFatalExitScopes it is inside.
class TDeferFatalExitScope {
public:
    TDeferFatalExitScope();
    ~TDeferFatalExitScope();
    TDeferFatalExitScope(const TDeferFatalExitScope&) = delete;
    TDeferFatalExitScope& operator=(const TDeferFatalExitScope&) = delete;
};

}  // namespace tresorio
