/*
 * Turns a message box into plain console text, sends it to the sink and answers with the box's
 * default, so the caller never waits for an operator.
 */
#include "app/console_messages.h"

#include <cstdio>

namespace tresorio {
namespace {

// CR LF as line feeds, blanks at line ends removed.
std::string WithLineFeeds(const std::string& text) {
    std::string out;
    // The line feed already in out stops the trimming, so blanks are taken from the current line
    // and earlier lines stay as they are.
    auto trimLine = [&out] {
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            trimLine();
            out += '\n';
            // A CR LF pair gives one line feed, not two; a lone CR also counts as a line end.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    trimLine();
    return out;
}

}  // namespace

TConsoleMessages::TConsoleMessages(TSink sink) : fSink(std::move(sink)) {
    if (!fSink) fSink = [](const std::string& text) {
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
        };
}

std::string TConsoleMessages::ConsoleText(const TMessageBoxData& box) {
    std::string text = WithLineFeeds(box.text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string title = WithLineFeeds(box.title);
    bool defaultTitle = title == kErrorTitle || title == kInfoTitle;
    std::string out = defaultTitle || title.empty() ? "" : title + ": ";
    return out + text + "\n";
}

bool TConsoleMessages::ShowMessageBox(const TMessageBoxData& box) {
    fSink(ConsoleText(box));
    return box.defaultIsOk;
}

}  // namespace tresorio
