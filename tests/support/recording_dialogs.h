// A dialog handler that records every box it is asked to show and answers
// from a script (default: the box's default button).
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/win_messages.h"

namespace tresorio::test {

class RecordingDialogs : public TQVWinMessages {
public:
    struct Shared {
        std::vector<TMessageBoxData> boxes;
        std::deque<bool> answers;  // used first; then the default button
        int nestedCalls = 0;       // boxes opened from inside a box
        std::function<void()> inside;  // run while a box is "open"
        std::deque<int> platformAnswers;  // button numbers of the platform box; then its default
        std::vector<std::string> platformTexts;
    };
    explicit RecordingDialogs(Shared& shared) : fShared(shared) {}
    bool ShowMessageBox(const TMessageBoxData& box) override {
        fShared.boxes.push_back(box);
        if (fShared.inside) {
            auto inside = std::move(fShared.inside);
            fShared.inside = nullptr;
            inside();
        }
        if (!fShared.answers.empty()) {
            bool a = fShared.answers.front();
            fShared.answers.pop_front();
            return a;
        }
        return box.defaultIsOk;
    }

    int ShowPlatformBox(const void*, const std::string& text, const std::string&, int defaultResult,
                        unsigned) override {
        fShared.platformTexts.push_back(text);
        if (fShared.platformAnswers.empty()) return defaultResult;
        int a = fShared.platformAnswers.front();
        fShared.platformAnswers.pop_front();
        return a;
    }

private:
    Shared& fShared;
};

}  // namespace tresorio::test
