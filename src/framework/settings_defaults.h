// TApplicationQVDefaults: the process-wide record of framework defaults that
// start-up, the log and the settings code read. Filled once by Clear with the
// values this program uses; tests may change fields and call Clear again.
#pragma once
#include <cstdint>
#include <string>

#include "framework/folders.h"

namespace tresorio {

enum TApplicationQVOption : unsigned {
    axoSaveRuntimeAppStateToReg = 1u << 0,
    axoSaveRuntimeLogToReg = 1u << 1,
    axoIgnoreLogToFileLevelInStdIni = 1u << 2,
    axoDefaultDecimalSeparatorChange = 1u << 3,
    axoDefIniDirUseDefIniLocation = 1u << 4,
};

enum class TResultProcType {
    rptNone, rptLog, rptAddError, rptAddErrorAndHandle, rptMsgError, rptFatalExit, rptMsgErrorAndFatalExit
};

enum class TLCIDInitType { lcidCzech, lcidDontTouch, lcidUserDefault, lcidSystemDefault, lcidFileLocaleInfo };

enum class TSaveFormsDestination { sfdDefault, sfdFormsIni, sfdRegIniData, sfdNone };

struct TApplicationQVDefaults {
    unsigned ApplicationQVOptions;          // TApplicationQVOption bits
    int64_t MinimumDiskSpaceForStart;       // bytes
    TResultProcType MinDiskSpaceResultType;
    unsigned DefaultLogToFileOptions;       // the log's TLogOptions bits
    uint8_t DefaultLogToFileLevel;
    int DefaultLogCacheSize;
    int DefaultLogWriteTimeInterval;        // ms
    int DefaultDisplayLogLines;             // the log's TDisplayLogLines: 0 dllNever, 1 dllAlways, ...
    int DefaultLastLogLinesCount;
    unsigned DefLogPrefixNameOptions;
    std::string DefBaseIniUsrDatDirOverride;
    TLCIDInitType DefaultLCIDInitType;
    std::string DefLogFileNameSuffix;
    TCustomDirPlace UsrDatDirDefaultLocation, IniFileDefaultLocation, LogFileDefaultLocation;
    // When set they replace the redirect file's values.
    std::string UsrDatDirDefaultOverride, IniFileDefaultOverride, LogFileDefaultOverride;
    TSaveFormsDestination SaveFormsDestination;
    bool Cleared = false;

    TApplicationQVDefaults() { Clear(); }
    void Clear();
    void TestClearedAndIfNotClear() {
        if (!Cleared) Clear();
    }
};

// Process-wide state: the record; written by the front end's start (and the
// folder overrides of the environment) before framework start reads it.
TApplicationQVDefaults& ApplicationQVDefaults();

}  // namespace tresorio
