// TLogQVWin: the log class the program registers at start-up.
#pragma once
#include <string>

#include "framework/log_file.h"

namespace tresorio {

class TLogQVWin : public TLogQVFile {
public:
    TLogQVWin() = default;
    ~TLogQVWin() override = default;

    // A named shared block error lines would be copied to; never set here.
    std::string ServiceInfoSharedMemID;

protected:
    void DoLog(uint8_t level, Sender sender, int errNr, const std::string& what, bool toFile, bool toDisplay,
               unsigned opts) override {
        TLogQVFile::DoLog(level, sender, errNr, what, toFile, toDisplay, opts);
    }
    bool SkipLastError(int errNr) override { return TLogQVFile::SkipLastError(errNr); }
};

}  // namespace tresorio
