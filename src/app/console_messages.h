// The dialog handler of the headless front end: messages and errors are
// written to a text sink (standard error); questions it is asked anyway take
// their default answer. The front end registers it for messages and errors
// only, so questions stay automatic and are logged as such.
#pragma once
#include <functional>
#include <string>

#include "framework/win_messages.h"

namespace tresorio {

class TConsoleMessages : public TQVWinMessages {
public:
    using TSink = std::function<void(const std::string& text)>;
    // Without a sink the text goes to standard error.
    explicit TConsoleMessages(TSink sink = nullptr);
    bool ShowMessageBox(const TMessageBoxData& box) override;

    // How a box reads on the console: an error starts with its title line
    // unless that is the default "Chyba..."; CR LF become line ends.
    static std::string ConsoleText(const TMessageBoxData& box);

private:
    TSink fSink;
};

}  // namespace tresorio
