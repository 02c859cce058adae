/*
 * Prints a text that can be rewritten as a whole to an output that can only grow. SetLogText
 * compares the new text with the part already shown and sends just what lies beyond it, and Finish
 * releases the held-back end.
 */
#include "app/console_log_view.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/text.h"

namespace tresorio {

TConsoleLogView::TConsoleLogView(TSink sink) : fSink(std::move(sink)) {}

TConsoleLogView::~TConsoleLogView() { Finish(); }

void TConsoleLogView::Write(const std::string& text) {
    if (text.empty()) return;
    if (fSink) fSink(text);
    else {
        WriteStdText(TStdStream::ssOut, text);
    }
    fLineOpen = text.back() != '\n';
}

void TConsoleLogView::LogAddLine(const std::string& line) {
    std::string text = fText;
    if (!text.empty() && text.back() != '\n') text += '\n';
    SetLogText(text + line + '\n');
}

void TConsoleLogView::SetLogText(const std::string& text) {
    bool shownKept = text.size() >= fShown && text.compare(0, fShown, fText, 0, fShown) == 0;
    fText = text;
    if (!shownKept) {
        // Emptied or rewritten: what follows starts on a line of its own.
        fShown = 0;
        fFreshStart = true;
    }
    // "Phase\n" prints only "Phase" and fShown becomes 5. A later "Phase OK\n" then adds " OK" to
    // the same line.
    size_t stable = TrimRight(fText).size();
    if (stable <= fShown) return;
    std::string part = fText.substr(fShown, stable - fShown);
    if (fFreshStart && fLineOpen) part = "\n" + part;
    fFreshStart = false;
    Write(part);
    fShown = stable;
}

void TConsoleLogView::Finish() {
    // After an emptying that nothing followed, no old text waits; just the open line is ended.
    if (fShown < fText.size() && !fFreshStart) Write(fText.substr(fShown));
    fShown = fText.size();
    if (fLineOpen) Write("\n");
}

}  // namespace tresorio
