// The error object: adding, counting, showing once and parking.
#include "framework/err.h"

#include <memory>
#include <typeinfo>

#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/type_name.h"

namespace tresorio {
namespace {

// Log lines are single lines: every line break and HTML break becomes "|".
std::string OneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\r') {
            out += '|';
            // CR LF counts as one break, so "a\r\nb" becomes "a|b" and not "a||b".
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == '\n') {
            out += '|';
            ++i;
            continue;
        }
        if (c == '<') {
            // The flag is needed because a continue inside the tag loop would only try the next
            // tag. A "<" that starts none of the four tags is copied like any other character.
            bool matched = false;
            for (const char* br : {"<br>", "</br>", "<br/>", "<br />"}) {
                std::string_view tag(br);
                if (StartsText(tag, std::string_view(text).substr(i))) {
                    out += '|';
                    i += tag.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

TErr::TErr(unsigned createOpts) {
    // Without this option no handlers are assigned here. Each handler is tested before use, so an
    // object without any just collects.
    if (createOpts & ecoAssignDefaultMessages) AssignAppDefaultMessages();
}

void TErr::AssignMessages(TMMsgError onError, TMMsgInfo onInfo, TMMsgLog onLog) {
    // All three change under one lock, so HandleError cannot pick up an error handler from one set
    // and an information handler from another.
    std::lock_guard lock(FCriticalSection);
    FOnMsgError = onError;
    FOnMsgInfo = onInfo;
    FOnMsgLog = onLog;
}

// The application's handlers are fetched at the time of this call.
void TErr::AssignAppDefaultMessages() { AssignMessages(AppErrorHandler(), AppInfoHandler(), AppLogHandler()); }

void TErr::AddError(int code, const std::string& extra, bool handleError, bool logError) {
    AddAndHandle(nullptr, code, extra, handleError, logError);
}

void TErr::AddError(Sender sender, int code, const std::string& extra, bool handleError, bool logError) {
    AddAndHandle(sender, code, extra, handleError, logError);
}

// The two exception types of the program bring their own sender and are recorded and logged
// without a dialog, whatever the prefix and the flags say. Any other exception gets code 101 and
// follows the flags.
void TErr::AddErrorException(const std::exception& e, const std::string& exceptionPrefix, bool handleError,
                             bool logError) {
    if (auto* qv = dynamic_cast<const ExceptionQVError*>(&e)) {
        DoAddError(qv->ExceptionSender, qv->ErrCode, qv->what(), false, true);
        return;
    }
    if (auto* ab = dynamic_cast<const ExceptionQVAborted*>(&e)) {
        // This exception is raised with a sender and a text but no code, so a fixed one is used.
        DoAddError(ab->ExceptionSender, 104, ab->what(), false, true);
        return;
    }
    std::string extra;
    if (!Trim(exceptionPrefix).empty()) extra = exceptionPrefix + ":";
    // Prefix "Import" and a runtime_error saying "disk full" give "Import:runtime_error disk
    // full".
    extra += ExceptionClassName(e) + " " + e.what();
    AddAndHandle(nullptr, 101, extra, handleError, logError);
}

void TErr::AddGetLastError(Sender sender, int code, const std::string& errText, bool addErrIfGetLastError0,
                           const std::string& errTextIfGetLastError0) {
    // Read before anything else, since later system calls may overwrite it.
    int n = GetLastErrorQV();
    std::string sys;
    bool add;
    if (n != 0) {
        // Reset so that the next call does not report the same failure again.
        SetLastErrorQV(0);
        sys = SysErrorText(n);
        add = true;
    } else {
        sys = errTextIfGetLastError0;
        add = addErrIfGetLastError0;
    }
    if (!add) return;
    std::string extra = errText;
    if (!Trim(sys).empty()) extra += " " + sys;
    // Trimmed because an empty errText leaves the joining blank at the front.
    DoAddError(sender, code, Trim(extra), false, true);
}

void TErr::SetErrorTyp(TSetErrorStyle style, Sender sender, int errCode, const std::string& text) {
    // The handlers are copied through the locking getters and called with no lock held. Only the
    // two sesAddError styles touch the collection; the others pass the text straight to a handler.
    TMMsgError onError = OnErrMsgError();
    TMMsgInfo onInfo = OnErrMsgInfo();
    TMMsgLog onLog = OnMsgLog();
    switch (style) {
        case TSetErrorStyle::sesAddError:
            DoAddError(sender, errCode, text, false, true);
            break;
        case TSetErrorStyle::sesAddErrorAndHandle:
            DoAddError(sender, errCode, text, false, true);
            // Shows everything collected so far, not just the entry added above.
            HandleError("");
            break;
        case TSetErrorStyle::sesMsgError:
            if (onError) onError(sender, errCode, text, "", false, true);
            break;
        case TSetErrorStyle::sesMsgErrorInfo:
            // The handler gets code 1 in place of the caller's errCode.
            if (onError) onError(sender, 1, text, "", false, true);
            break;
        case TSetErrorStyle::sesMsgInfo:
            if (onInfo) onInfo(sender, text, "", "", "");
            break;
        case TSetErrorStyle::sesLogOnly:
            // This path bypasses AddLocked, so the text has to be put on one line here.
            if (onLog) onLog(sender, errCode, OneLine(text));
            break;
        case TSetErrorStyle::sesNone:
            break;
    }
}

// Only records: handleError is merely passed on to the add hook. Showing the box is left to
// AddAndHandle.
void TErr::DoAddError(Sender sender, int code, const std::string& extra, bool handleError, bool logError) {
    std::lock_guard lock(FCriticalSection);
    AddLocked(sender, code, extra, handleError, logError);
}

void TErr::AddAndHandle(Sender sender, int code, const std::string& extra, bool handleError, bool logError) {
    DoAddError(sender, code, extra, handleError, logError);
    // The dialog runs outside the lock.
    if (handleError) HandleError("");
}

// The caller must hold FCriticalSection.
void TErr::AddLocked(Sender sender, int code, const std::string& extra, bool handleError, bool logError) {
    // Called under the lock and before anything changes, so the hook sees the counters and texts
    // of the earlier entries. It must not wait for another thread that uses this object.
    if (fOnAddError) fOnAddError(sender, code, extra, handleError, logError);

    ++fAddCounter;
    const bool isError = IsErrorCode(code);
    // fAddCounter counts plain messages too, fErrCounter only codes that IsErrorCode accepts.
    if (isError) ++fErrCounter;

    fLastEExtraText = extra;
    fLastECod = code;
    // 0 means "none yet": the first non-zero code stays until the next clear, while an entry with
    // code 0 leaves the place free for the one after it.
    if (fFirstECod == 0) {
        fFirstECod = code;
        fFirstEExtraText = extra;
    }

    std::string text = FormatErrorText(code, extra);
    // Logged before the code is put in front of the text, since the log procedure gets the code as
    // its own argument.
    if (logError && FOnMsgLog) FOnMsgLog(sender, code, OneLine(text));

    if (!fEStrMsg.empty()) fEStrMsg += "\r\n";
    fEStrMsg += text;

    // From here on the text is for fEStr only, the string HandleError shows; fEStrMsg has already
    // taken it without the code prefix.
    if (code > 9) text = ErrorCodeToStr(code, true) + text;
    // A plain message is reduced to its extra text. This must follow the prefix step, or the
    // message would be shown with a code in front.
    if (!isError && !extra.empty()) text = extra;

    if (!fEStr.empty()) fEStr += "\r\n";
    fEStr += text;
}

// Shows the whole collection in one box and leaves the object empty. The text and handlers are
// copied under the lock, then used without it.
void TErr::HandleError(const std::string& msgPrefix) {
    int code;
    std::string text;
    TMMsgError onError;
    TMMsgInfo onInfo;
    {
        std::lock_guard lock(FCriticalSection);
        // A box of this object is already open, so a second call, even from within the handler,
        // returns without showing anything.
        if (fDisplayingError) return;
        // The first recorded code decides between the error and the information box, whatever was
        // added later.
        code = fFirstECod;
        if (fEStrMsg.empty() && code == 0) {
            // Resets the counters too, which can be above 0 after entries with code 0.
            DoClearError();
            return;
        }
        fDisplayingError = true;
        text = msgPrefix + fEStr;
        onError = FOnMsgError;
        onInfo = FOnMsgInfo;
        // Takes the lock a second time on this thread, as Finish does below, so FCriticalSection
        // has to be recursive.
        DoClearError();
    }
    // The state is cleared before the handler runs and again after it, also
    // when it throws, so one collection is never shown twice. The dialog runs
    // outside the lock: it may wait for another thread that reads this object.
    struct Finish {
        TErr* self;
        // Whatever was added while the box was open is cleared here as well.
        ~Finish() {
            std::lock_guard lock(self->FCriticalSection);
            self->fDisplayingError = false;
            self->DoClearError();
        }
    } finish{this};
    if (IsErrorCode(code)) {
        // The last argument is false because the text has already been through FormatErrorText in
        // AddLocked; SetErrorTyp passes true with a raw text.
        if (onError) onError(nullptr, code, text, "", false, false);
    } else {
        if (onInfo) onInfo(nullptr, text, "", "", "");
    }
}

void TErr::HandleErrorOrOK(const std::string& msg) {
    // EStr takes and releases the lock by itself, so none is held when a handler runs.
    if (!EStr().empty()) {
        HandleError("");
        return;
    }
    if (TMMsgInfo onInfo = OnErrMsgInfo()) onInfo(nullptr, msg.empty() ? std::string("Dokončeno OK") : msg, "", "", "");
}

void TErr::ClearError() { DoClearError(); }

// Empties the collection only; the handlers, the add hook and fDisplayingError stay as they are.
void TErr::DoClearError() {
    std::lock_guard lock(FCriticalSection);
    fLastECod = 0;
    fFirstECod = 0;
    fEStr.clear();
    fEStrMsg.clear();
    fLastEExtraText.clear();
    fFirstEExtraText.clear();
    fAddCounter = 0;
    fErrCounter = 0;
}

// Parks the collection in data and leaves the object empty, all under one lock, so no entry from
// another thread is lost between copy and clear. RestoreError is the counterpart.
void TErr::BackupError(TErrBackupData& data) {
    std::lock_guard lock(FCriticalSection);
    data.dLastECod = fLastECod;
    data.dFirstECod = fFirstECod;
    data.dErrCounter = fErrCounter;
    data.dAddCounter = fAddCounter;
    data.dEStr = fEStr;
    data.dEStrMsg = fEStrMsg;
    data.dLastEExtraText = fLastEExtraText;
    data.dFirstEExtraText = fFirstEExtraText;
    DoClearError();
}

// Replaces the current state and does not merge: entries added since the backup are gone. The same
// data can be restored more than once.
void TErr::RestoreError(const TErrBackupData& data) {
    std::lock_guard lock(FCriticalSection);
    fLastECod = data.dLastECod;
    fFirstECod = data.dFirstECod;
    fErrCounter = data.dErrCounter;
    fAddCounter = data.dAddCounter;
    fEStr = data.dEStr;
    fEStrMsg = data.dEStrMsg;
    fLastEExtraText = data.dLastEExtraText;
    fFirstEExtraText = data.dFirstEExtraText;
}

// Looks at the latest entry only: an error followed by a plain message gives false, while
// ErrCounter still shows 1.
bool TErr::IsError() const { return IsErrorCode(XLastError()); }

// Returns by value, so the copy is complete before the lock is released and callers never hold a
// reference into the guarded strings.
#define TERR_GUARDED_GET(Type, Name, field)         \
    Type TErr::Name() const {                       \
        std::lock_guard lock(FCriticalSection);     \
        return field;                               \
    }
TERR_GUARDED_GET(int, XLastError, fLastECod)
TERR_GUARDED_GET(std::string, XLastErrorExtraText, fLastEExtraText)
TERR_GUARDED_GET(int, XFirstError, fFirstECod)
TERR_GUARDED_GET(std::string, XFirstErrorExtraText, fFirstEExtraText)
TERR_GUARDED_GET(int, AddCounter, fAddCounter)
TERR_GUARDED_GET(int, ErrCounter, fErrCounter)
TERR_GUARDED_GET(std::string, EStr, fEStr)
TERR_GUARDED_GET(std::string, EStrMsg, fEStrMsg)
TERR_GUARDED_GET(TMMsgError, OnErrMsgError, FOnMsgError)
TERR_GUARDED_GET(TMMsgInfo, OnErrMsgInfo, FOnMsgInfo)
TERR_GUARDED_GET(TMMsgLog, OnMsgLog, FOnMsgLog)
#undef TERR_GUARDED_GET

void TErr::SetOnAddError(TAddError handler) {
    // AddLocked calls the hook under this same lock, so once this returns no other thread is still
    // running the old one.
    std::lock_guard lock(FCriticalSection);
    fOnAddError = std::move(handler);
}

// The bare class name, as the texts name classes ("ExceptionQVAborted",
// "runtime_error"): the namespaces of the demangled name dropped, those
// inside template arguments kept.
std::string ExceptionClassName(const std::exception& e) {
    const std::string name = TypeDisplayName(typeid(e));
    size_t start = 0;
    int depth = 0;
    // Stops one short of the end so that name[i + 1] is valid; an empty name skips the loop.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        else if (name[i] == '>') --depth;
        else if (depth == 0 && name[i] == ':' && name[i + 1] == ':') start = ++i + 1;
    }
    return name.substr(start);
}

// Records nothing by itself; whoever catches the exception can hand it to AddErrorException, which
// keeps this sender and code.
void RaiseQVError(Sender sender, int code, const std::string& text) { throw ExceptionQVError(sender, code, text); }

void RaiseQVAborted(Sender sender, const std::string& text) { throw ExceptionQVAborted(sender, text); }

}  // namespace tresorio
