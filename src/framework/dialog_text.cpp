/*
 * Turns the raw arguments of a message dialog into the data for showing it, and builds its
 * countdown caption and log line. Message text passes through fixed stages: HTML breaks become
 * line ends, the result is cut to a maximum length, and long lines are wrapped at blanks. Lengths
 * are counted in UTF-8 characters, not bytes, so no valid sequence is split. Display options
 * arrive as one text with fields separated by "#", of which the timeout and the default button are
 * read here.
 */
#include "framework/dialog_text.h"

#include <cstdlib>
#include <vector>

#include "framework/app_title.h"
#include "framework/err.h"
#include "framework/settings_locale.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Length of the UTF-8 sequence that starts with byte c (invalid bytes count as one).
size_t SeqLen(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Byte offsets of each character's start.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    // The number of offsets is the character count. A sequence cut off at the end of the text
    // still counts as one, as the step past the end just stops the loop.
    for (size_t i = 0; i < s.size(); i += SeqLen(static_cast<unsigned char>(s[i]))) starts.push_back(i);
    return starts;
}

std::string WrapLine(const std::string& line, size_t maxChars) {
    std::string out;
    std::string rest = line;
    while (true) {
        std::vector<size_t> starts = CharStarts(rest);
        if (starts.size() <= maxChars) break;
        // The last blank or tab among the first maxChars + 1 characters: the
        // blank itself is replaced by the break.
        size_t breakAt = std::string::npos;
        // One character beyond the limit is examined because a blank there still leaves a full
        // line before it. With a limit of 11, "hello brave world" breaks at offset 11 into "hello
        // brave" and "world".
        for (size_t i = 0; i <= maxChars && i < starts.size(); ++i) {
            char c = rest[starts[i]];
            if (c == ' ' || c == '\t') breakAt = starts[i];
        }
        // Without a blank to break at, the rest stays in one piece, so words are never cut. A
        // blank at offset 0 is refused because it would only produce an empty line.
        if (breakAt == std::string::npos || breakAt == 0) break;
        out += rest.substr(0, breakAt);
        out += "\r\n";
        rest.erase(0, breakAt + 1);
    }
    return out + rest;
}

}  // namespace

std::string ReplaceHtmlBreaks(const std::string& text) {
    static const char* const kBreaks[] = {"<br />", "<br/>", "</br>", "<br>"};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        if (text[i] == '<') {
            for (const char* br : kBreaks) {
                std::string_view b(br);
                // Tags match regardless of case; any other "<" is copied as it is.
                if (i + b.size() <= text.size() && SameText(std::string_view(text).substr(i, b.size()), b)) {
                    out += "\r\n";
                    i += b.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

std::string CutToChars(const std::string& text, size_t maxChars) {
    std::vector<size_t> starts = CharStarts(text);
    if (starts.size() <= maxChars) return text;
    // The offset of the first dropped character is the cut position, so the last kept one stays
    // whole.
    return text.substr(0, starts[maxChars]);
}

std::string WrapLongLines(const std::string& text, size_t maxChars) {
    std::string out;
    size_t start = 0;
    // The end position itself is allowed, so a text ending in a line feed gets one more pass over
    // an empty line, which adds nothing.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        // A CR in front of the LF stays with the line end.
        size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        out += WrapLine(text.substr(start, lineEnd - start), maxChars);
        if (nl == std::string::npos) break;
        // The original line end is copied unchanged, be it LF or CR LF; only breaks added by
        // wrapping are always CR LF.
        out.append(text, lineEnd, nl + 1 - lineEnd);
        start = nl + 1;
    }
    return out;
}

// Fields count from 1: in "a#b#c" field 2 is "b", and field 5 is empty because the text runs out
// of separators.
std::string DisplayOptionField(const std::string& displayOptions, int n) {
    size_t start = 0;
    for (int field = 1; field < n; ++field) {
        size_t hash = displayOptions.find('#', start);
        if (hash == std::string::npos) return "";
        start = hash + 1;
    }
    size_t end = displayOptions.find('#', start);
    return displayOptions.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CountdownCaption(const std::string& caption, int remainingMs) {
    // A timer that fires late may pass a negative rest; the caption then shows zero.
    if (remainingMs < 0) remainingMs = 0;
    return caption + " [" + FormatFixed(remainingMs / 1000.0, 1) + "]";
}

// Keeps the entry on one line by turning each line end into a single "|", with CR LF counted once.
// Marker YN, the text "Go?", CR LF, "Now" and answer 1 give [MB:YN]Go?|Now:1. A negative answer
// means none and adds nothing.
std::string DialogLogLine(const std::string& marker, const std::string& text, int answer) {
    std::string flat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            flat += '|';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            flat += '|';
        } else {
            flat += text[i];
        }
    }
    std::string line = "[MB:" + marker + "]" + flat;
    if (answer >= 0) line += answer ? ":1" : ":0";
    return line;
}

TMessageBoxData PrepareMessageBox(TDialogKind kind, const std::string& text, const std::string& title,
                                  bool defaultAnswer, const std::string& displayOptions, int errCode,
                                  bool textFromErrCode) {
    TMessageBoxData box;
    box.kind = kind;
    box.errCode = errCode;
    switch (kind) {
        case dkYN: box.type = TMsgBoxType::mbtConfirmation; box.buttons = TMsgBoxButtons::mbbYesNo; break;
        case dkOC: box.type = TMsgBoxType::mbtConfirmation; box.buttons = TMsgBoxButtons::mbbOKCancel; break;
        case dkYNErr: box.type = TMsgBoxType::mbtError; box.buttons = TMsgBoxButtons::mbbYesNo; break;
        case dkOCErr: box.type = TMsgBoxType::mbtError; box.buttons = TMsgBoxButtons::mbbOKCancel; break;
        case dkError: box.type = TMsgBoxType::mbtError; box.buttons = TMsgBoxButtons::mbbOK; break;
        // Any kind not named above becomes a plain information box with one OK button.
        default: box.type = TMsgBoxType::mbtInformation; box.buttons = TMsgBoxButtons::mbbOK; break;
    }

    box.logText = kind == dkError && textFromErrCode ? FormatErrorText(errCode, text) : text;
    // Breaks are replaced before cutting, so a tag is not cut in half, and wrapping comes last, so
    // the line ends it adds do not count towards the limit. logText keeps the full, unwrapped
    // message.
    box.text = WrapLongLines(CutToChars(ReplaceHtmlBreaks(box.logText), kMsgTextMaxChars), kMsgLineWrapChars);

    if (!title.empty()) box.title = ReplaceHtmlBreaks(title);
    else if (kind == dkInfo) box.title = kInfoTitle;
    else if (kind == dkError) box.title = kErrorTitle;
    else box.title = ReplaceHtmlBreaks(ApplicationTitle());

    bool swap = false;
    // Field 4 is a comma-separated list in which an item 1 takes the default away from OK. In
    // "#5000##0,1" the second item does so, and field 2 sets a timeout of 5000 ms.
    std::string list = DisplayOptionField(displayOptions, 4);
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        std::string item = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item == "1") swap = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // A lone OK button is the default whatever the caller or the options say.
    box.defaultIsOk = box.buttons == TMsgBoxButtons::mbbOK || (defaultAnswer && !swap);

    std::string timeout = Trim(DisplayOptionField(displayOptions, 2));
    if (!timeout.empty()) {
        char* end = nullptr;
        long v = std::strtol(timeout.c_str(), &end, 10);
        // Text that is not a whole number, zero and negatives leave the timeout untouched. Larger
        // values are capped at 86400000 ms, which is 24 hours, before the narrowing to int; strtol
        // saturates on overflow, so huge numbers end at the cap too.
        if (end && *end == '\0' && v > 0) box.timeoutMs = static_cast<int>(v > 86400000 ? 86400000 : v);
    }
    return box;
}

}  // namespace tresorio
