// The log pane of tresorio-cli: standard output receives the pane's lines as
// they are added. A line is printed when it is added and stays open, so a word
// appended to it (the "OK" of a finished phase) lands on it; blank lines and
// blanks at the end wait until something follows them, because appending
// trims them away in the pane. Clearing prints nothing: standard output
// cannot take lines back, so it keeps every line the pane received, in order.
#pragma once
#include <functional>
#include <string>

#include "app/korvi_view.h"

namespace tresorio {

class TConsoleLogView : public TKorviView {
public:
    using TSink = std::function<void(const std::string& text)>;
    // Without a sink the text goes to standard output, flushed at once.
    explicit TConsoleLogView(TSink sink = nullptr);
    ~TConsoleLogView() override;

    void LogAddLine(const std::string& line) override;
    std::string LogText() const override { return fText; }
    void SetLogText(const std::string& text) override;
    void LogClear() override { SetLogText(""); }
    // Prints what still waits (blank lines at the end) and ends the open line.
    void Finish();

private:
    void Write(const std::string& text);
    TSink fSink;
    std::string fText;     // the pane's text
    size_t fShown = 0;     // how much of it is on the output
    bool fLineOpen = false;  // the output's last character is no line end
    bool fFreshStart = false;  // the pane was emptied after something was shown
};

}  // namespace tresorio
