/*
 * Keeps one progress line up to date by returning to its start and writing over it. The nested
 * views get the base class's changes and merely mark the line dirty; ShowPB draws once the base
 * call is done, if the progress is visible. fDrawn and fLastLen remember what is on the terminal,
 * so that it can be overwritten or wiped.
 */
#include "app/console_progress.h"

#include <fmt/format.h>

#include <cstdio>

#include "framework/dialog_text.h"
#include "platform/clock.h"

namespace tresorio {

// The bar and the text of the line; they only note the change, which the end
// of the progress call draws.
class TConsoleProgress::Views : public TProgressBarView, public TProgressTextView {
public:
    explicit Views(TConsoleProgress& owner) : fOwner(owner) {}
    void SetMax(int) override { fOwner.fDirty = true; }
    void SetPosition(int) override { fOwner.fDirty = true; }
    void SetVisible(bool visible) override {
        if (!visible) fOwner.ClearLine();
        fOwner.fDirty = true;
        fOwner.fLastDraw = 0;  // a line that appears is drawn at once
        fOwner.fDrawn = fOwner.fDrawn && visible;
    }
    void SetText(const std::string&) override { fOwner.fDirty = true; }

private:
    TConsoleProgress& fOwner;
};

TConsoleProgress::TConsoleProgress(TSink sink) : fSink(std::move(sink)), fViews(std::make_unique<Views>(*this)) {
    if (!fSink) fSink = [](const std::string& text) {
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
        };
    SetProgressBarLink(fViews.get());
    SetProgressLabelLink(fViews.get());
}

TConsoleProgress::~TConsoleProgress() {
    ClearLine();
    // The links are cut here because fViews is destroyed before the base class, which would
    // otherwise keep pointers to dead views.
    SetProgressBarLink(nullptr);
    SetProgressLabelLink(nullptr);
}

std::string TConsoleProgress::FormatLine(int position, int max, const std::string& text) {
    // The 64-bit product cannot overflow. Position 30 of 120 gives 30 * 50 / 120 = 12 filled cells
    // and 25 %. A maximum of zero or less shows an empty bar.
    int filled = max > 0 ? static_cast<int>(static_cast<int64_t>(position) * kBarLen / max) : 0;
    if (filled < 0) filled = 0;
    if (filled > kBarLen) filled = kBarLen;
    int percent = max > 0 ? static_cast<int>(static_cast<int64_t>(position) * 100 / max) : 0;
    if (percent > 100) percent = 100;
    if (percent < 0) percent = 0;
    std::string flat;
    for (char c : text) flat += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    return "[" + std::string(filled, '#') + std::string(kBarLen - filled, '.') + "] " +
           fmt::format("{:3d} %", percent) + (flat.empty() ? "" : " " + CutToChars(flat, 60));
}

bool TConsoleProgress::ShowPB(Sender sender, int position, TProgressAbort abort, const std::string& text,
                              int max) {
    bool answer = TProgressBase::ShowPB(sender, position, abort, text, max);
    if (fDirty && Visible()) Draw();
    return answer;
}

void TConsoleProgress::Draw() {
    uint64_t now = GetTickCount64QV();
    // A change that comes too soon leaves fDirty set, so a later ShowPB call can still draw it.
    if (fDrawn && now - fLastDraw < kRedrawIntervalMs) return;
    fLastDraw = now;
    fDirty = false;
    std::string line = FormatLine(Position(), Max(), ShownText());
    size_t len = line.size();
    // A shorter line is padded to cover the old one: 62 bytes after 70 get 8 blanks.
    if (len < fLastLen) line += std::string(fLastLen - len, ' ');
    fLastLen = len;
    fSink("\r" + line);
    fDrawn = true;
}

void TConsoleProgress::ClearLine() {
    if (!fDrawn) return;
    fSink("\r" + std::string(fLastLen, ' ') + "\r");
    fDrawn = false;
    fLastLen = 0;
}

}  // namespace tresorio
