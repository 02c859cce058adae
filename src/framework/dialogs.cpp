// The dialog functions: the handler slots, the automatic answers and their
// log lines, and the count of open boxes behind the task-bar state.
#include "framework/dialogs.h"

#include <atomic>
#include <mutex>

#include "framework/folders.h"
#include "framework/log.h"
#include "framework/taskbar_progress.h"
#include "framework/win_messages.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// The handler is registered at start-up and removed at shutdown; a question
// may come from a worker thread meanwhile, so the slot is guarded and each
// call holds the handler it found until it returns. The hooks are atomic
// because start-up may set them while another thread logs.
std::mutex gHandlerMu;
std::shared_ptr<TQVWinMessages> gHandler;
// Bit set of TDialogKind values, read and written together with gHandler under gHandlerMu. It is 0
// whenever there is no handler.
unsigned gKinds = 0;
// Null stands for GlobalLog; DialogLog resolves it at each call.
std::atomic<TMMsgLog> gLogProc{nullptr};
std::atomic<TBeforeErrorProc> gBeforeError{nullptr};
// Changed only by BoxScope. The file and folder choosers create no BoxScope, so they are not
// counted here.
std::atomic<int> gNesting{0};

bool IsErrorStyle(TDialogKind kind) {
    return kind == dkOCErr || kind == dkYNErr || kind == dkError;
}

// Error for the alarming kinds, paused for the rest.
TTaskBarState BoxState(TDialogKind kind) {
    switch (kind) {
        // A plain dkOC box shows the error state too, although IsErrorStyle leaves it out, so it
        // does not run the before-error hook.
        case dkOC:
        case dkOCErr:
        case dkYNErr:
        case dkError: return TTaskBarState::tbsError;
        default: return TTaskBarState::tbsPaused;
    }
}

// Counts one open box for its whole life, also when the handler throws.
class BoxScope {
public:
    explicit BoxScope(TDialogKind kind) {
        // The post-increment yields the old count, so only the outermost box sets the state. An
        // error box opened over a dkYN question finds 1 here and leaves the button paused.
        if (gNesting++ == 0 && TaskBarShowsProgress()) TaskBarSetState(BoxState(kind));
    }
    ~BoxScope() {
        // Only the last box to close puts the normal state back. Progress is asked for again
        // because it may have started or ended while the box was open.
        if (gNesting > 0 && --gNesting == 0 && TaskBarShowsProgress()) TaskBarSetState(TTaskBarState::tbsNormal);
    }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;
};

// The handler for `kind`; the "Err" kinds fall back to the plain kind's slot.
std::shared_ptr<TQVWinMessages> HandlerFor(TDialogKind kind, unsigned* kinds = nullptr) {
    // The lock covers only the lookup. The returned shared_ptr keeps the handler alive, so an open
    // box neither blocks a swap on another thread nor deadlocks when the handler calls back into
    // these functions.
    std::lock_guard lock(gHandlerMu);
    // Copied under the same lock as the handler, so the caller's choice of method fits the handler
    // it got even if a swap follows at once.
    if (kinds) *kinds = gKinds;
    if (!gHandler) return nullptr;
    if (gKinds & DialogKindBit(kind)) return gHandler;
    // With only the dkOC bit set, a dkOCErr question still finds the handler. The fallback goes
    // one way: a plain kind is not served by an "Err" bit.
    if (kind == dkOCErr && (gKinds & DialogKindBit(dkOC))) return gHandler;
    if (kind == dkYNErr && (gKinds & DialogKindBit(dkYN))) return gHandler;
    return nullptr;
}

void BeforeError(TDialogKind kind) {
    if (!IsErrorStyle(kind)) return;
    // Loaded once into a local, so a hook reset to null by another thread between the test and the
    // call does no harm.
    if (auto proc = gBeforeError.load()) proc();
}

// Common path of the four yes/no style questions: the handler's answer if one serves the kind,
// otherwise the default answer, logged and returned without waiting.
bool Question(TDialogKind kind, Sender sender, const std::string& text, bool defaultAnswer,
              const std::string& title, const std::string& displayOptions, const std::string& msgData) {
    // Opened before the handler is looked up, so an automatic answer also counts as an open box
    // while its line is logged.
    BoxScope scope(kind);
    unsigned kinds = 0;
    if (auto h = HandlerFor(kind, &kinds)) {
        // Runs only once a handler is found; an automatic answer does not trigger the hook.
        BeforeError(kind);
        switch (kind) {
            case dkOC: return h->qvMsgBoxOCObj(sender, text, defaultAnswer, title, displayOptions, msgData);
            case dkOCErr:
                // HandlerFor may have returned the handler through the fallback. Without its own
                // dkOCErr bit the plain OC method is called, though the before-error hook has
                // already run for the error kind.
                return (kinds & DialogKindBit(dkOCErr))
                           ? h->qvMsgBoxOCErrObj(sender, text, defaultAnswer, title, displayOptions, msgData)
                           : h->qvMsgBoxOCObj(sender, text, defaultAnswer, title, displayOptions, msgData);
            case dkYN: return h->qvMsgBoxYNObj(sender, text, defaultAnswer, title, displayOptions, msgData);
            // Only dkYNErr arrives here, since the wrappers below pass no other kind.
            default:
                return (kinds & DialogKindBit(dkYNErr))
                           ? h->qvMsgBoxYNErrObj(sender, text, defaultAnswer, title, displayOptions, msgData)
                           : h->qvMsgBoxYNObj(sender, text, defaultAnswer, title, displayOptions, msgData);
        }
    }
    const char* marker = kind == dkOC      ? "EV:OC:auto:auto"
                         : kind == dkOCErr ? "EV:OCErr:auto:auto:auto"
                         : kind == dkYN    ? "EV:YN:auto:auto:auto"
                                           : "EV:YNErr:auto:auto:auto";
    // The last argument is the answer taken, 1 or 0; boxes without a yes/no answer pass -1.
    DialogLog(sender, 0, DialogLogLine(marker, text, defaultAnswer ? 1 : 0));
    return defaultAnswer;
}

}  // namespace

void DialogLog(Sender sender, int code, const std::string& line) {
    TMMsgLog proc = gLogProc.load();
    if (!proc) proc = GlobalLog;
    proc(sender, code, line);
}

void PlayExclamationSound() {
    // Uses the dkError slot, so a handler registered without that kind stays silent.
    if (auto h = HandlerFor(dkError)) h->PlayErrorSound();
}

void SetDialogLogHooks(TMMsgLog logProc, TBeforeErrorProc beforeError) {
    // The two hooks are stored one after the other, so a thread running meanwhile may see the new
    // log procedure with the old before-error hook.
    gLogProc = logProc;
    gBeforeError = beforeError;
}

std::pair<std::shared_ptr<TQVWinMessages>, unsigned> SwapWinMessages(std::shared_ptr<TQVWinMessages> handler,
                                                                     unsigned kinds) {
    std::lock_guard lock(gHandlerMu);
    // The old handler is moved out and returned, so its last reference is dropped by the caller
    // after the lock is released, and its destructor does not run under gHandlerMu.
    std::pair<std::shared_ptr<TQVWinMessages>, unsigned> old{std::move(gHandler), gKinds};
    gHandler = std::move(handler);
    // Tests gHandler because `handler` has just been moved from and is empty. A null handler
    // forces the kinds to 0 whatever was passed.
    gKinds = gHandler ? kinds : 0;
    return old;
}

std::pair<std::shared_ptr<TQVWinMessages>, unsigned> InstalledWinMessages() {
    std::lock_guard lock(gHandlerMu);
    return {gHandler, gKinds};
}

void RegisterWinMessages(std::unique_ptr<TQVWinMessages> handler, unsigned kinds) {
    // Dropping the returned pair releases the previous handler. A thread still inside one of its
    // boxes holds its own reference, so destruction then waits for that call to return.
    SwapWinMessages(std::move(handler), kinds);
}

void UnregisterWinMessages() { SwapWinMessages(nullptr, 0); }

// Follows the same fallback as the questions: true for dkYNErr when only dkYN is registered.
bool DialogHandlerRegistered(TDialogKind kind) { return HandlerFor(kind) != nullptr; }

int DialogNestingCount() { return gNesting; }

bool MsgBoxOC(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
              const std::string& displayOptions, const std::string& msgData) {
    return Question(dkOC, sender, text, defaultAnswer, title, displayOptions, msgData);
}

bool MsgBoxOCErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                 const std::string& displayOptions, const std::string& msgData) {
    return Question(dkOCErr, sender, text, defaultAnswer, title, displayOptions, msgData);
}

bool MsgBoxYN(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
              const std::string& displayOptions, const std::string& msgData) {
    return Question(dkYN, sender, text, defaultAnswer, title, displayOptions, msgData);
}

bool MsgBoxYNErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                 const std::string& displayOptions, const std::string& msgData) {
    return Question(dkYNErr, sender, text, defaultAnswer, title, displayOptions, msgData);
}

void MsgInfo(Sender sender, const std::string& text, const std::string& title, const std::string& displayOptions,
             const std::string& msgData) {
    BoxScope scope(dkInfo);
    if (auto h = HandlerFor(dkInfo)) {
        h->qvMsgInfoObj(sender, text, title, displayOptions, msgData);
        return;
    }
    DialogLog(sender, 0, DialogLogLine("EV:OK:auto:auto", text, -1));
}

void MsgError(Sender sender, int errCode, const std::string& text, const std::string& title, bool forPrinting,
              bool textFromErrCode) {
    BoxScope scope(dkError);
    if (auto h = HandlerFor(dkError)) {
        BeforeError(dkError);
        h->qvMsgErrorObj(sender, errCode, text, title, forPrinting, textFromErrCode);
        return;
    }
    // The error code goes along as the log code, where the other boxes pass 0.
    DialogLog(sender, errCode, DialogLogLine("EV:ERR:auto:auto", text, -1));
}

bool InputQueryEx(Sender sender, const std::string& caption, const std::string& prompt, const std::string& options,
                  std::string& value) {
    BoxScope scope(dkInputQuery);
    if (auto h = HandlerFor(dkInputQuery)) return h->qvInputQueryExObj(sender, caption, prompt, options, value);
    // Nobody can type a value, so `value` stays untouched and the query counts as not confirmed.
    // The line shows both texts as "caption/prompt".
    DialogLog(sender, 0, DialogLogLine("EV:IB:auto:auto:auto", caption + "/" + prompt, 0));
    return false;
}

int MsgBoxUni(const void* owner, const std::string& text, const std::string& title, int defaultResult,
              unsigned boxType) {
    BoxScope scope(dkUni);
    if (auto h = HandlerFor(dkUni)) return h->ShowPlatformBox(owner, text, title, defaultResult, boxType);
    // This box has no sender to log. The button number taken is appended to the text, so "Retry?"
    // with default 4 is logged as "Retry? 4".
    DialogLog(nullptr, 0, DialogLogLine("VW:UNI:auto", text + " " + std::to_string(defaultResult), -1));
    return defaultResult;
}

namespace {

// Shared by both choosers. Without a handler for dkFileChooser it returns false and, unlike the
// message boxes, logs nothing.
bool FileDialog(bool save, const void* owner, const std::string& extensions, std::string& chosen,
                const std::string& initialName, unsigned options, const std::string& title,
                const std::string& initialDir) {
    auto h = HandlerFor(dkFileChooser);
    if (!h) return false;
    TFileDialogRequest request;
    request.save = save;
    request.owner = owner;
    request.title = title.empty() ? kFileDialogDefaultTitle : title;
    request.filter = BuildFileFilter(extensions);
    request.defaultExt = DefaultExtension(extensions);
    request.initialName = initialName;
    request.initialDir = initialDir;
    // The option bits overlap: 1 means fdoOverwritePrompt when saving and fdoMustExist when
    // opening. Each branch therefore reads only its own flags.
    if (save) {
        request.overwritePrompt = (options & fdoOverwritePrompt) != 0;
        request.pathMustExist = (options & fdoPathMustExist) != 0;
    } else {
        request.mustExist = (options & fdoMustExist) != 0;
        request.multiSelect = (options & fdoMultiSelect) != 0;
    }
    // A separate string, so `chosen` keeps its old content when the user cancels or the name is
    // blank.
    std::string result;
    if (!h->ShowFileDialog(request, result)) return false;
    // Trimmed before the empty test, so a name of blanks alone counts as cancelled.
    result = Trim(result);
    if (result.empty()) return false;
    chosen = result;
    return true;
}

}  // namespace

bool OpenFileDialog(const void* owner, const std::string& extensions, std::string& chosen,
                    const std::string& initialName, unsigned options, const std::string& title,
                    const std::string& initialDir) {
    return FileDialog(false, owner, extensions, chosen, initialName, options, title, initialDir);
}

bool SaveFileDialog(const void* owner, const std::string& extensions, std::string& chosen,
                    const std::string& initialName, unsigned options, const std::string& title,
                    const std::string& initialDir) {
    return FileDialog(true, owner, extensions, chosen, initialName, options, title, initialDir);
}

bool FolderDialog(const void* owner, const std::string& title, const std::string& startDir, std::string& chosen,
                  bool allowCreate) {
    auto h = HandlerFor(dkFileChooser);
    if (!h) return false;
    // Filled by position, so the order must match the members of TFolderDialogRequest. The title
    // goes through as given, with no default for an empty one.
    TFolderDialogRequest request{title, startDir, allowCreate, owner};
    std::string result;
    if (!h->ShowFolderDialog(request, result)) return false;
    result = Trim(result);
    if (result.empty()) return false;
    // A relative answer is resolved against CallDir. This comes after the empty test, so a blank
    // answer is not turned into a folder.
    chosen = ResolveRelativeDir(result, StandardFolders().CallDir);
    return true;
}

}  // namespace tresorio
