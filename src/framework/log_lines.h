// TLogQVLines: the log with its ring of last lines and an optional linked
// string list (a window's log pane) that receives the display lines.
#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "framework/log_base.h"

namespace tresorio {

// A list of lines the log can append to; Count/Add/DeleteFirst are enough.
class TLogStringsLink {
public:
    virtual ~TLogStringsLink() = default;
    virtual size_t Count() const = 0;
    virtual void Add(const std::string& line) = 0;
    virtual void DeleteFirst(size_t count) = 0;
    virtual void Clear() = 0;
    // Update brackets, for lists that redraw.
    virtual bool SupportsUpdate() const { return false; }
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

class TLogQVLines : public TLogQVBase {
public:
    TLogQVLines();
    ~TLogQVLines() override;

    void Clear() override;
    bool ShouldDisplay(uint8_t level, int errNr) override;
    void ClearLogData() override;

    // The remembered lines joined by CR LF; emptied afterwards when asked.
    std::string GetLastLines(bool clearAfter);
    std::vector<std::string> LastLinesList() const;
    void ClearLastLines();

    TLogStringsLink* LogStringsLink() const;
    // Not owned; nullptr unlinks.
    void SetLogStringsLink(TLogStringsLink* link);

    int LogStringsMaxLInes = 100000;
    // How many lines the ring keeps (0 or less: none).
    int LastLogLinesCount() const;
    void SetLastLogLinesCount(int count);

protected:
    void DisplayLine(const std::string& line, Sender sender, int errNr) override;
    void RememberLine(const std::string& line) override;
    // The remembered lines, removed from the ring (the error-file path).
    std::vector<std::string> TakeLastLines();

    mutable std::mutex fLastLogLinesCritSect;
    mutable std::mutex fLogStringsLinkCritSect;
    std::deque<std::string> fLastLogLines;
    int fLastLogLinesCount = 50;
    TLogStringsLink* fLogStringsLink = nullptr;
    bool fLogStringsLinkUpdateDisabled = true;
};

}  // namespace tresorio
