// What the main window's presenter needs of a toolkit. The Qt window and the
// console of tresorio-cli implement it; tests record it.
#pragma once
#include <string>

namespace tresorio {

class TKorviView {
public:
    virtual ~TKorviView() = default;

    // The log pane: a read-only text of lines, each ending with a line end.
    virtual void LogAddLine(const std::string& line) = 0;
    virtual std::string LogText() const = 0;
    virtual void SetLogText(const std::string& text) = 0;
    virtual void LogClear() = 0;
    // The controls that start actions (a view without them ignores this).
    virtual void SetActionControlsEnabled(bool) {}
    // A file chosen in a file chooser goes into the field it was chosen for:
    // the target file of a backup (`backupTarget`) or the source file of a
    // restore (a view without the fields ignores this).
    virtual void SetChosenFile(bool /*backupTarget*/, const std::string& /*file*/) {}
};

}  // namespace tresorio
