/*
 * Keeps recent log lines in memory and passes displayed lines on to a connected string list. The
 * last lines and the list each have a lock of their own, so remembering a line does not wait for a
 * slow list. The list is not owned here, and it is dropped when a call to it throws.
 */
#include "framework/log_lines.h"

namespace tresorio {

TLogQVLines::TLogQVLines() { TLogQVLines::Clear(); }

TLogQVLines::~TLogQVLines() = default;

void TLogQVLines::Clear() {
    TLogQVBase::Clear();
    {
        std::lock_guard lock(fLogStringsLinkCritSect);
        LogStringsMaxLInes = 100000;
    }
    std::lock_guard lock(fLastLogLinesCritSect);
    fLastLogLinesCount = 50;
    fLastLogLines.clear();
}

bool TLogQVLines::ShouldDisplay(uint8_t level, int errNr) {
    if (fLogOptions & loLogStringsNoDisplay) {
        std::lock_guard lock(fLogStringsLinkCritSect);
        // The option takes effect only while a list is connected; without one the base class
        // decides.
        if (fLogStringsLink) return false;
    }
    return TLogQVBase::ShouldDisplay(level, errNr);
}

void TLogQVLines::ClearLogData() {
    ClearLastLines();
    std::lock_guard lock(fLogStringsLinkCritSect);
    if (fLogStringsLink) {
        try {
            fLogStringsLink->Clear();
        } catch (...) {
            // A list that throws is treated as gone and gets no further calls.
            fLogStringsLink = nullptr;
        }
    }
}

std::string TLogQVLines::GetLastLines(bool clearAfter) {
    std::lock_guard lock(fLastLogLinesCritSect);
    std::string out;
    for (size_t i = 0; i < fLastLogLines.size(); ++i) {
        // The break goes between lines, so two lines give "a\r\nb" with none at the end.
        if (i) out += "\r\n";
        out += fLastLogLines[i];
    }
    if (clearAfter) fLastLogLines.clear();
    return out;
}

std::vector<std::string> TLogQVLines::LastLinesList() const {
    std::lock_guard lock(fLastLogLinesCritSect);
    return {fLastLogLines.begin(), fLastLogLines.end()};
}

void TLogQVLines::ClearLastLines() {
    std::lock_guard lock(fLastLogLinesCritSect);
    fLastLogLines.clear();
}

std::vector<std::string> TLogQVLines::TakeLastLines() {
    std::lock_guard lock(fLastLogLinesCritSect);
    std::vector<std::string> lines(fLastLogLines.begin(), fLastLogLines.end());
    // Copied and emptied under one lock, so a line added by another thread is neither lost nor
    // returned twice.
    fLastLogLines.clear();
    return lines;
}

int TLogQVLines::LastLogLinesCount() const {
    std::lock_guard lock(fLastLogLinesCritSect);
    return fLastLogLinesCount;
}

void TLogQVLines::SetLastLogLinesCount(int count) {
    std::lock_guard lock(fLastLogLinesCritSect);
    // Lowering the count drops the oldest lines at once: going from 50 to 20 with a full store
    // removes 30. Zero or less turns remembering off.
    fLastLogLinesCount = count;
    if (count <= 0) {
        fLastLogLines.clear();
        return;
    }
    while (fLastLogLines.size() > static_cast<size_t>(count)) fLastLogLines.pop_front();
}

TLogStringsLink* TLogQVLines::LogStringsLink() const {
    std::lock_guard lock(fLogStringsLinkCritSect);
    return fLogStringsLink;
}

// The pointer stays with the caller. Null disconnects the list, and since DisplayLine holds the
// same lock while using it, the old list is no longer in use there once this returns.
void TLogQVLines::SetLogStringsLink(TLogStringsLink* link) {
    std::lock_guard lock(fLogStringsLinkCritSect);
    fLogStringsLink = link;
    fLogStringsLinkUpdateDisabled = !link || !link->SupportsUpdate();
}

void TLogQVLines::RememberLine(const std::string& line) {
    std::lock_guard lock(fLastLogLinesCritSect);
    if (fLastLogLinesCount <= 0) return;
    fLastLogLines.push_back(line);
    while (fLastLogLines.size() > static_cast<size_t>(fLastLogLinesCount)) fLastLogLines.pop_front();
}

void TLogQVLines::DisplayLine(const std::string& line, Sender sender, int errNr) {
    TLogQVBase::DisplayLine(line, sender, errNr);
    // The base class has already handled the line; only the connected list has to wait for this
    // flag.
    if (!LogInitInitialized) return;
    std::lock_guard lock(fLogStringsLinkCritSect);
    if (!fLogStringsLink) return;
    TLogStringsLink* link = fLogStringsLink;
    bool brackets = !fLogStringsLinkUpdateDisabled;
    try {
        if (brackets) link->BeginUpdate();
        size_t count = link->Count();
        if (LogStringsMaxLInes > 0 && count >= static_cast<size_t>(LogStringsMaxLInes)) {
            // Small lists start over; large ones keep their newest three quarters.
            if (LogStringsMaxLInes <= 100) {
                link->Clear();
            } else {
                size_t keep = static_cast<size_t>(LogStringsMaxLInes) * 3 / 4;
                // `count` is at least the limit here, so the subtraction cannot wrap. With a limit
                // of 100000 and as many lines, 75000 stay, 25000 go, and the new line makes 75001.
                // Trimming this much at once avoids deleting on every line.
                link->DeleteFirst(count - keep);
            }
        }
        link->Add(line);
        if (brackets) link->EndUpdate();
    } catch (...) {
        // The exception ends here so that a failing list cannot break the code that logs; later
        // lines skip the list until a new one is set.
        fLogStringsLink = nullptr;
    }
}

}  // namespace tresorio
