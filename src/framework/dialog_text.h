// How a message box is prepared before it is shown: title, line breaks,
// length, wrapping, default button and time-out. Every box handler (the Qt
// window, the console) calls PrepareMessageBox, so the rules live in one place.
#pragma once
#include <string>

namespace tresorio {

// Which dialog function a request came from.
enum TDialogKind : unsigned {
    dkInfo,
    dkYN,
    dkOC,
    dkYNErr,
    dkOCErr,
    dkError,
    dkInputQuery,
    dkUni,
    dkFileChooser,
    dkCount
};

enum class TMsgBoxType { mbtInformation, mbtConfirmation, mbtError };
enum class TMsgBoxButtons { mbbOK, mbbOKCancel, mbbYesNo };

constexpr size_t kMsgTextMaxChars = 1000;
constexpr size_t kMsgLineWrapChars = 150;
inline const char* const kInfoTitle = "Info...";
inline const char* const kErrorTitle = "Chyba...";

struct TMessageBoxData {
    TDialogKind kind = dkInfo;
    TMsgBoxType type = TMsgBoxType::mbtInformation;
    TMsgBoxButtons buttons = TMsgBoxButtons::mbbOK;
    std::string title;
    std::string text;      // as shown: line breaks from "<br>", cut and wrapped
    std::string logText;   // as given (re-formatted from the error code where asked), for the "[MB:" line
    int errCode = 0;
    // The default button: true = OK/Yes, false = Cancel/No.
    bool defaultIsOk = true;
    // 0 = no time-out; else the box closes with the default button after this time.
    int timeoutMs = 0;
};

// Builds the box as the handler shows it. For dkError with textFromErrCode the
// text becomes FormatErrorText(errCode, text).
TMessageBoxData PrepareMessageBox(TDialogKind kind, const std::string& text, const std::string& title,
                                  bool defaultAnswer, const std::string& displayOptions, int errCode = 0,
                                  bool textFromErrCode = false);

// "<br>", "</br>", "<br/>" and "<br />" in any case become CR LF.
std::string ReplaceHtmlBreaks(const std::string& text);
// The first maxChars characters (not bytes) of text.
std::string CutToChars(const std::string& text, size_t maxChars);
// Lines longer than maxChars characters are broken at the last blank or tab
// that keeps the line within the limit (a line without one stays whole).
std::string WrapLongLines(const std::string& text, size_t maxChars);
// Field n (1-based) of "#"-separated display options, "" when missing.
std::string DisplayOptionField(const std::string& displayOptions, int n);
// The caption of the default button while a time-out counts down: caption + " [2.5]".
std::string CountdownCaption(const std::string& caption, int remainingMs);

// A "[MB:...]" log line: marker, the text with its line breaks as "|", and for
// questions ":" and the answer digit (answer < 0: no digit).
std::string DialogLogLine(const std::string& marker, const std::string& text, int answer);

}  // namespace tresorio
