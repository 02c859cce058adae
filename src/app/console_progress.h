// The progress of the headless front end: one line on a terminal, redrawn at
// most every few hundred milliseconds and cleared when the progress hides.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/progress_base.h"

namespace tresorio {

class TConsoleProgress : public TProgressBase {
public:
    using TSink = std::function<void(const std::string& text)>;
    static constexpr uint32_t kRedrawIntervalMs = 250;
    static constexpr int kBarLen = 50;

    // Without a sink the line goes to standard error.
    explicit TConsoleProgress(TSink sink = nullptr);
    ~TConsoleProgress() override;

    bool ShowPB(Sender sender, int position, TProgressAbort abort, const std::string& text, int max) override;

    // The line for a position, maximum and text: "[#####.....]  50 % text".
    static std::string FormatLine(int position, int max, const std::string& text);

private:
    class Views;
    void Draw();
    void ClearLine();

    TSink fSink;
    std::unique_ptr<Views> fViews;
    uint64_t fLastDraw = 0;
    bool fDrawn = false;
    bool fDirty = false;
    size_t fLastLen = 0;
};

}  // namespace tresorio
