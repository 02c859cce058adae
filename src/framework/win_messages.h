// The handler object of the dialog functions. It hides the progress display,
// prepares the box (PrepareMessageBox), lets the concrete front end show it,
// and logs what was shown and answered. The Qt window and the console derive
// from it and only implement the Show... operations.
#pragma once
#include <string>
#include <vector>

#include "framework/dialog_text.h"
#include "framework/file_filter.h"
#include "framework/sender.h"

namespace tresorio {

struct TFileDialogRequest {
    bool save = false;
    std::string title;                       // "Vyber soubor:" unless given
    std::vector<TFileFilterEntry> filter;
    std::string defaultExt;
    std::string initialName;
    std::string initialDir;
    bool mustExist = false;                  // open: the file must exist
    bool multiSelect = false;                // open: several files
    bool overwritePrompt = false;            // save: ask before overwriting
    bool pathMustExist = false;              // save: only into a folder that exists
    const void* owner = nullptr;
};

struct TFolderDialogRequest {
    std::string title;
    std::string startDir;
    bool allowCreate = false;                // the chooser may make new folders
    const void* owner = nullptr;
};

class TQVWinMessages {
public:
    virtual ~TQVWinMessages() = default;

    // The handlers the dialog functions call.
    bool qvMsgBoxOCObj(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                       const std::string& displayOptions, const std::string& msgData);
    bool qvMsgBoxOCErrObj(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                          const std::string& displayOptions, const std::string& msgData);
    bool qvMsgBoxYNObj(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                       const std::string& displayOptions, const std::string& msgData);
    bool qvMsgBoxYNErrObj(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title,
                          const std::string& displayOptions, const std::string& msgData);
    void qvMsgInfoObj(Sender sender, const std::string& text, const std::string& title,
                      const std::string& displayOptions, const std::string& msgData);
    void qvMsgErrorObj(Sender sender, int errCode, const std::string& text, const std::string& title,
                       bool forPrinting, bool textFromErrCode);
    bool qvInputQueryExObj(Sender sender, const std::string& caption, const std::string& prompt,
                           const std::string& options, std::string& value);

    // Front-end operations.
    // Shows the prepared box; true for OK or Yes. An information or error box
    // answers nothing that matters.
    virtual bool ShowMessageBox(const TMessageBoxData& box) = 0;
    virtual bool ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& options,
                              std::string& value);
    virtual int ShowPlatformBox(const void* owner, const std::string& text, const std::string& title,
                                int defaultResult, unsigned boxType);
    // The chosen name(s) in `chosen`, several one a line; false when cancelled.
    virtual bool ShowFileDialog(const TFileDialogRequest& request, std::string& chosen);
    // The chosen folder in `chosen`; false when cancelled.
    virtual bool ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen);
    // The system's exclamation sound, without waiting; silent where the
    // front end has none.
    virtual void PlayErrorSound() {}

private:
    bool Question(TDialogKind kind, const char* marker, const std::string& text, bool defaultAnswer,
                  const std::string& title, const std::string& displayOptions);
};

}  // namespace tresorio
