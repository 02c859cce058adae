/*
 * Fills the one process-wide record of framework defaults with this program's values. The record's
 * constructor runs Clear, so the first call of ApplicationQVDefaults already returns a filled
 * record, and a later Clear drops whatever callers have changed in it.
 */
#include "framework/settings_defaults.h"

namespace tresorio {

void TApplicationQVDefaults::Clear() {
    ApplicationQVOptions = 0;
    MinimumDiskSpaceForStart = 0;  // start-up reads its ini key instead
    MinDiskSpaceResultType = TResultProcType::rptFatalExit;
    DefaultLogToFileOptions = 0;
    DefaultLogToFileLevel = 0;
    DefaultLogCacheSize = 0;
    DefaultLogWriteTimeInterval = 1000;
    DefaultDisplayLogLines = 1;  // dllAlways
    DefaultLastLogLinesCount = 50;
    DefLogPrefixNameOptions = 0;
    DefBaseIniUsrDatDirOverride.clear();
    DefaultLCIDInitType = TLCIDInitType::lcidCzech;
    DefLogFileNameSuffix.clear();
    UsrDatDirDefaultLocation = IniFileDefaultLocation = LogFileDefaultLocation = TCustomDirPlace::cdpDefault;
    UsrDatDirDefaultOverride.clear();
    IniFileDefaultOverride.clear();
    LogFileDefaultOverride.clear();
    SaveFormsDestination = TSaveFormsDestination::sfdDefault;
    Cleared = true;
}

TApplicationQVDefaults& ApplicationQVDefaults() {
    // Built on the first call, so initialisers of other globals can use it too.
    static TApplicationQVDefaults defaults;
    return defaults;
}

}  // namespace tresorio
