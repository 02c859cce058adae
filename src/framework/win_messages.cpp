/*
 * Carries each dialog request through the same steps: hide the progress display, prepare the box,
 * show it through a virtual operation and write a log line. The question handlers share Question
 * and differ in kind and marker, while information and error boxes log before showing. Input boxes
 * skip preparation and logging here. The default Show... operations at the end answer for a front
 * end that does not override them.
 */
#include "framework/win_messages.h"

#include "framework/dialogs.h"
#include "framework/progress.h"

namespace tresorio {

// Common path of the four yes/no and OK/cancel handlers; `marker` identifies the handler in the
// log, as in "VW:YN:auto".
bool TQVWinMessages::Question(TDialogKind kind, const char* marker, const std::string& text, bool defaultAnswer,
                              const std::string& title, const std::string& displayOptions) {
    GlobalProgressHide(true);
    TMessageBoxData box = PrepareMessageBox(kind, text, title, defaultAnswer, displayOptions);
    bool answer = ShowMessageBox(box);
    // Logged after the box closes because the line includes the answer, 1 or 0.
    DialogLog(nullptr, 0, DialogLogLine(std::string(marker) + ":auto", box.logText, answer ? 1 : 0));
    return answer;
}

bool TQVWinMessages::qvMsgBoxOCObj(Sender, const std::string& text, bool defaultAnswer, const std::string& title,
                                   const std::string& displayOptions, const std::string&) {
    return Question(dkOC, "VW:OC", text, defaultAnswer, title, displayOptions);
}

bool TQVWinMessages::qvMsgBoxOCErrObj(Sender, const std::string& text, bool defaultAnswer,
                                      const std::string& title, const std::string& displayOptions,
                                      const std::string&) {
    return Question(dkOCErr, "VW:OCERR", text, defaultAnswer, title, displayOptions);
}

bool TQVWinMessages::qvMsgBoxYNObj(Sender, const std::string& text, bool defaultAnswer, const std::string& title,
                                   const std::string& displayOptions, const std::string&) {
    return Question(dkYN, "VW:YN", text, defaultAnswer, title, displayOptions);
}

bool TQVWinMessages::qvMsgBoxYNErrObj(Sender, const std::string& text, bool defaultAnswer,
                                      const std::string& title, const std::string& displayOptions,
                                      const std::string&) {
    return Question(dkYNErr, "VW:YNERR", text, defaultAnswer, title, displayOptions);
}

void TQVWinMessages::qvMsgInfoObj(Sender, const std::string& text, const std::string& title,
                                  const std::string& displayOptions, const std::string&) {
    GlobalProgressHide(true);
    TMessageBoxData box = PrepareMessageBox(dkInfo, text, title, true, displayOptions);
    // No answer is to be recorded, so -1 takes its place and the line is written before the box
    // opens. The entry therefore does not depend on the box being closed.
    DialogLog(nullptr, 0, DialogLogLine("VW:OK", box.logText, -1));
    ShowMessageBox(box);
}

void TQVWinMessages::qvMsgErrorObj(Sender, int errCode, const std::string& text, const std::string& title,
                                   bool, bool textFromErrCode) {
    GlobalProgressHide(true);
    // The error code goes both into the box and into the log call below; the display options are
    // left empty because this handler receives none.
    TMessageBoxData box = PrepareMessageBox(dkError, text, title, true, "", errCode, textFromErrCode);
    DialogLog(nullptr, errCode, DialogLogLine("VW:ERR", box.logText, -1));
    ShowMessageBox(box);
}

bool TQVWinMessages::qvInputQueryExObj(Sender, const std::string& caption, const std::string& prompt,
                                       const std::string& options, std::string& value) {
    GlobalProgressHide(true);
    // The result and `value` come straight from the front end.
    return ShowInputBox(caption, prompt, options, value);
}

// Without an override the query reports false, as if cancelled, and leaves the value untouched.
bool TQVWinMessages::ShowInputBox(const std::string&, const std::string&, const std::string&, std::string&) {
    return false;
}

// Without an override no box appears and the caller gets its own default back.
int TQVWinMessages::ShowPlatformBox(const void*, const std::string&, const std::string&, int defaultResult,
                                    unsigned) {
    return defaultResult;
}

// Like the folder chooser below, reports a cancelled choice and leaves `chosen` as it was.
bool TQVWinMessages::ShowFileDialog(const TFileDialogRequest&, std::string&) { return false; }

bool TQVWinMessages::ShowFolderDialog(const TFolderDialogRequest&, std::string&) { return false; }

}  // namespace tresorio
