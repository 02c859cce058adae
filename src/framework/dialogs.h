// Every question and message of the program. With no handler registered each
// call takes its default answer at once and is logged ("[MB:EV:...]" lines).
// Start-up registers one handler object (TQVWinMessages) for the kinds it
// shows; the headless front end registers one for messages and errors only,
// so its questions are answered automatically.
#pragma once
#include <memory>
#include <utility>
#include <string>

#include "framework/dialog_text.h"
#include "framework/err.h"
#include "framework/sender.h"

namespace tresorio {

class TQVWinMessages;

bool MsgBoxOC(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
              const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxOCErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
                 const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxYN(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
              const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxYNErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
                 const std::string& displayOptions = "", const std::string& msgData = "");
void MsgInfo(Sender sender, const std::string& text, const std::string& title = "",
             const std::string& displayOptions = "", const std::string& msgData = "");
void MsgError(Sender sender, int errCode, const std::string& text, const std::string& title = "",
              bool forPrinting = false, bool textFromErrCode = true);
// One-line input box; true when confirmed (value updated), false otherwise.
bool InputQueryEx(Sender sender, const std::string& caption, const std::string& prompt, const std::string& options,
                  std::string& value);
// The platform's own message box of `boxType`; answers the platform's button number.
int MsgBoxUni(const void* owner, const std::string& text, const std::string& title, int defaultResult,
              unsigned boxType);

// File choosers. `extensions` like "fbk" or "7z;zip". Options of the open
// chooser: bit 0 the file must exist, bit 1 several files may be chosen (one
// name a line in `chosen`). Options of the save chooser: bit 0 asks before
// overwriting. True with the (trimmed) name, false when cancelled or when
// there is nobody to ask.
enum TFileDialogOption : unsigned {
    fdoMustExist = 1, fdoMultiSelect = 2,             // open
    fdoOverwritePrompt = 1, fdoPathMustExist = 4,     // save
};
inline const char* const kFileDialogDefaultTitle = "Vyber soubor:";
bool OpenFileDialog(const void* owner, const std::string& extensions, std::string& chosen,
                    const std::string& initialName = "", unsigned options = 0, const std::string& title = "",
                    const std::string& initialDir = "");
bool SaveFileDialog(const void* owner, const std::string& extensions, std::string& chosen,
                    const std::string& initialName = "", unsigned options = 0, const std::string& title = "",
                    const std::string& initialDir = "");

// Folder chooser of the file-system folders, starting in `startDir`. True
// with the chosen folder (absolute, with a trailing delimiter), false when
// cancelled or when there is nobody to ask (the headless front end).
bool FolderDialog(const void* owner, const std::string& title, const std::string& startDir, std::string& chosen,
                  bool allowCreate = false);

// The set of dialog kinds a handler serves (bits of TDialogKind).
constexpr unsigned DialogKindBit(TDialogKind kind) { return 1u << kind; }
constexpr unsigned kAllDialogKinds = (1u << dkCount) - 1;
constexpr unsigned kMessageDialogKinds = (1u << dkInfo) | (1u << dkError);

// Takes over `handler` and registers it for `kinds`; any previous one is freed.
// Process-wide state: the handler, its kinds, the log hooks and the nesting count of open
// boxes; set by each front end's start (or a test), removed at shutdown.
void RegisterWinMessages(std::unique_ptr<TQVWinMessages> handler, unsigned kinds = kAllDialogKinds);
// Empties the handler slots and frees the handler.
void UnregisterWinMessages();
// The handler registered now with its kinds.
std::pair<std::shared_ptr<TQVWinMessages>, unsigned> InstalledWinMessages();
// Puts `handler` in for `kinds` and hands back the one it replaces with its
// kinds (what a scoped installation restores afterwards).
std::pair<std::shared_ptr<TQVWinMessages>, unsigned> SwapWinMessages(std::shared_ptr<TQVWinMessages> handler,
                                                                     unsigned kinds);
bool DialogHandlerRegistered(TDialogKind kind);

// The log procedure of the "[MB:" lines (GlobalLog unless set) and a procedure
// run before every error-style box (none unless set). nullptr restores the defaults.
using TBeforeErrorProc = void (*)();
void SetDialogLogHooks(TMMsgLog logProc, TBeforeErrorProc beforeError);
// The system's exclamation sound through the registered dialog handler (the
// procedure start-up runs before every error-style box); nothing without one.
void PlayExclamationSound();
// Writes one "[MB:" line through the log hook.
void DialogLog(Sender sender, int code, const std::string& line);

// The number of boxes open right now.
int DialogNestingCount();

}  // namespace tresorio
