// The line formats of the log: a time stamp, the milliseconds since the
// previous line, then the prefixed text. Three of them: the file's, the
// display's and the one for user files.
#pragma once
#include <cstdint>
#include <string>

#include "framework/log_time.h"

namespace tresorio {

enum class TLogFmtType { lftFile, lftDisplay, lftUser };
enum class TLogFmtDefType { lfdtFile, lfdtDisplay, lfdtLogData, lfdtLogDataLast };
enum TLogFmtGrp : unsigned { lfgDateDeltaFormats = 1u << 0, lfgOther = 1u << 1 };
enum TLogFmtOpt : unsigned { lfoLogDecodeHexTxt = 1u << 0, lfoTrimResult = 1u << 1 };
enum class THexConvertType { hctNone, hctAnsi_0_31, hctAnsi_0_31_NoTabCRLF };

class TLogFmt {
public:
    TLogFmt() { Defaults(TLogFmtDefType::lfdtFile); }

    void Defaults(TLogFmtDefType type);
    // Copies the date/delta fields (lfgDateDeltaFormats) and/or LogDeltaTime,
    // TextMaxLen, HexFormat and LogFmtOpts (lfgOther).
    void Assign(const TLogFmt& source, unsigned groups);

    // The line: time stamp + separator, delta + separator, then `text`.
    // An empty picture leaves its part (and its separator) out.
    std::string FormatLine(const std::string& text, TDateTime now, int64_t deltaMs) const;
    // Just the time stamp (with LogDeltaTime taken off).
    std::string FormatStamp(TDateTime now) const;

    void DisableFormatEvent() { ++fDisableFormat; }
    void EnableFormatEvent() {
        if (fDisableFormat > 0) --fDisableFormat;
    }
    int FormatEventDisabled() const { return fDisableFormat; }

    std::string DateTimeFormat;
    std::string DeltaTimeFormat;
    std::string DateTimeSepar;
    std::string DeltaSepar;
    TDateTime LogDeltaTime = 0;
    int TextMaxLen = -1;  // carried, not applied to text lines
    // Settings of the binary-data formatting, which this program does not use.
    std::string DataPrefixOld;
    std::string DataPrefix;
    int DataMaxLen = -1;
    THexConvertType HexFormat = THexConvertType::hctNone;
    unsigned LogFmtOpts = 0;

private:
    int fDisableFormat = 0;
};

class TLogFmts {
public:
    TLogFmts() { Defaults(); }
    void Defaults();
    void SetLogDeltaTime(TDateTime value);
    TLogFmt& operator[](TLogFmtType t) { return fFmts[static_cast<int>(t)]; }
    const TLogFmt& operator[](TLogFmtType t) const { return fFmts[static_cast<int>(t)]; }

private:
    TLogFmt fFmts[3];
};

}  // namespace tresorio
