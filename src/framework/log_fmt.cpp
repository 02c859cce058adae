/*
 * Builds the text of a log line from a time stamp, the milliseconds since the previous line and
 * the message. Each format is a set of pictures and separators that Defaults fills in and Assign
 * copies by group. FormatLine puts the parts together and leaves out those with an empty picture.
 */
#include "framework/log_fmt.h"

#include <climits>
#include <cstdio>

namespace tresorio {

void TLogFmt::Defaults(TLogFmtDefType type) {
    fDisableFormat = 0;
    DateTimeFormat.clear();
    DeltaTimeFormat.clear();
    DateTimeSepar.clear();
    DeltaSepar.clear();
    LogDeltaTime = 0;
    TextMaxLen = -1;
    DataPrefixOld.clear();
    DataPrefix.clear();
    DataMaxLen = -1;
    HexFormat = THexConvertType::hctNone;
    LogFmtOpts = 0;
    // All fields were cleared above, so a type that sets nothing, such as lfdtLogDataLast, makes
    // FormatLine return the bare text.
    switch (type) {
        case TLogFmtDefType::lfdtFile:
        case TLogFmtDefType::lfdtDisplay:
        case TLogFmtDefType::lfdtLogData:
            DateTimeFormat = type == TLogFmtDefType::lfdtDisplay ? "HHNNSS ZZZ" : "YYYYMMDD HHNNSS ZZZ";
            // Pads to five digits without cutting longer numbers: 42 becomes "00042" and 123456
            // stays "123456".
            DeltaTimeFormat = "%.5d";
            DateTimeSepar = " ";
            DeltaSepar = " ";
            break;
        case TLogFmtDefType::lfdtLogDataLast:
            break;
    }
    switch (type) {
        case TLogFmtDefType::lfdtFile:
            TextMaxLen = 1024;
            HexFormat = THexConvertType::hctAnsi_0_31_NoTabCRLF;
            LogFmtOpts = lfoTrimResult;
            break;
        case TLogFmtDefType::lfdtDisplay:
            TextMaxLen = 250;
            HexFormat = THexConvertType::hctAnsi_0_31_NoTabCRLF;
            LogFmtOpts = lfoTrimResult;
            break;
        case TLogFmtDefType::lfdtLogData:
            HexFormat = THexConvertType::hctAnsi_0_31;
            break;
        case TLogFmtDefType::lfdtLogDataLast:
            break;
    }
}

// The groups can be combined. The data prefixes, DataMaxLen and the disable counter belong to
// neither and keep the target's values.
void TLogFmt::Assign(const TLogFmt& source, unsigned groups) {
    if (groups & lfgDateDeltaFormats) {
        DateTimeFormat = source.DateTimeFormat;
        DeltaTimeFormat = source.DeltaTimeFormat;
        DateTimeSepar = source.DateTimeSepar;
        DeltaSepar = source.DeltaSepar;
    }
    if (groups & lfgOther) {
        LogDeltaTime = source.LogDeltaTime;
        TextMaxLen = source.TextMaxLen;
        HexFormat = source.HexFormat;
        LogFmtOpts = source.LogFmtOpts;
    }
}

std::string TLogFmt::FormatStamp(TDateTime now) const {
    if (DateTimeFormat.empty()) return "";
    return FormatDateTimeQV(DateTimeFormat, now - LogDeltaTime);
}

std::string TLogFmt::FormatLine(const std::string& text, TDateTime now, int64_t deltaMs) const {
    std::string line;
    line.reserve(text.size() + 32);
    if (!DateTimeFormat.empty()) {
        line += FormatStamp(now);
        line += DateTimeSepar;
    }
    if (!DeltaTimeFormat.empty()) {
        if (deltaMs < 0) deltaMs = 0;
        // The picture receives an int, so longer gaps stop at INT_MAX, about 24.8 days in
        // milliseconds; negative ones count as 0.
        if (deltaMs > INT_MAX) deltaMs = INT_MAX;
        char buf[64];
        // The picture is used as a printf format with a single int, so it must hold exactly one
        // int conversion.
        std::snprintf(buf, sizeof buf, DeltaTimeFormat.c_str(), static_cast<int>(deltaMs));
        line += buf;
        line += DeltaSepar;
    }
    line += text;
    return line;
}

void TLogFmts::Defaults() {
    fFmts[0].Defaults(TLogFmtDefType::lfdtFile);
    fFmts[1].Defaults(TLogFmtDefType::lfdtDisplay);
    // The order must follow TLogFmtType, whose value is the index; user files start with the same
    // format as the log file.
    fFmts[2].Defaults(TLogFmtDefType::lfdtFile);
}

void TLogFmts::SetLogDeltaTime(TDateTime value) {
    for (auto& f : fFmts) f.LogDeltaTime = value;
}

}  // namespace tresorio
