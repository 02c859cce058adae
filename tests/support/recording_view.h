// The main window's view as a test sees it: the log pane as a text of lines
// (each ending with "\n", like a memo's text).
#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/korvi_view.h"

namespace tresorio::test {

class RecordingView : public TKorviView {
public:
    void LogAddLine(const std::string& line) override {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += line + '\n';
        if (onLine) onLine(line);
    }
    std::string LogText() const override { return text; }
    void SetLogText(const std::string& t) override { text = t; }
    void LogClear() override {
        text.clear();
        ++clears;
    }
    void SetChosenFile(bool backupTarget, const std::string& file) override {
        chosenFiles.push_back((backupTarget ? "target " : "source ") + file);
    }
    // The pane's lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string text;
    int clears = 0;
    // The files handed to the fields: "target FILE" or "source FILE".
    std::vector<std::string> chosenFiles;
    // Called with every line added (a test raises a cancel at a chosen line).
    std::function<void(const std::string&)> onLine;
};

}  // namespace tresorio::test
