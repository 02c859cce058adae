// Dialogs for the backup's questions: the prefix prompt answered from the
// script, the file choosers recorded and answered with a given file.
#pragma once
#include <string>
#include <vector>

#include "support/recording_dialogs.h"

namespace tresorio::test {

// Answers the prefix prompt from the script (OK unless told), recording what
// it proposed; records each file chooser by its title (and whole, into
// `fileRequests` when given) and answers it with `*chosenFile`, cancelling
// it when there is none or it is empty.
class PromptDialogs : public RecordingDialogs {
public:
    PromptDialogs(Shared& shared, std::vector<std::string>& proposed,
                  std::vector<TFileDialogRequest>* fileRequests = nullptr, const std::string* chosenFile = nullptr)
        : RecordingDialogs(shared), fShared(shared), fProposed(proposed), fFileRequests(fileRequests),
          fChosenFile(chosenFile) {}
    bool ShowInputBox(const std::string&, const std::string&, const std::string&, std::string& value) override {
        fProposed.push_back(value);
        if (fShared.answers.empty()) return true;
        bool ok = fShared.answers.front();
        fShared.answers.pop_front();
        return ok;
    }
    bool ShowFileDialog(const TFileDialogRequest& request, std::string& chosen) override {
        fProposed.push_back("(file chooser: " + request.title + ")");
        if (fFileRequests) fFileRequests->push_back(request);
        if (!fChosenFile || fChosenFile->empty()) return false;
        chosen = *fChosenFile;
        return true;
    }

private:
    Shared& fShared;
    std::vector<std::string>& fProposed;
    std::vector<TFileDialogRequest>* fFileRequests;
    const std::string* fChosenFile;
};

}  // namespace tresorio::test
