// The files next to a database file D/N.E that the Firebird tool driver
// makes, and the daily rotation of the previous database.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

struct TFbFileNames {
    std::string Fbk;       // D/N.fbk, the backup of the round trip
    std::string New;       // D/N.new.E, the restored new database
    std::string Bak;       // D/N.FDBBAK, the previous database
    std::string DayFirst;  // D/N.day_first.FDBBAK, the first previous database of the day
    std::string DayPrev;   // D/N.day_prev.FDBBAK, the same of the day before
    std::string GFixBak;   // D/N.GFIX.FDBBAK, the copy before a repair
    std::string NewRejected;  // D/N.new.FDBBAK, a restored database that failed its check
    std::string Portable;     // D/N.portable.fbk, the gbak backup the backup file carries
};
TFbFileNames FbFileNames(const std::string& databaseFile);

// base + suffix + ".sql" in `folder` that does not exist yet: no suffix
// first, then ".001", ".002", ...
std::string FreeTempName(const std::string& folder, const std::string& base);

// Moves a file, replacing the target and creating its folder when missing.
bool MoveFileReplacing(const std::string& from, const std::string& to);

// The local calendar day of a moment (milliseconds since 1970 UTC) as
// yyyymmdd.
int LocalDayOf(int64_t epochMs);
// Milliseconds since 1970 UTC now.
int64_t WallClockNowMs();

// Keeps the previous database D/N.FDBBAK of `databaseFile` by day: the first round trip of a
// day moves day_first to day_prev and the previous database to day_first
// (stamped `nowMs`); later ones of the same day leave it as D/N.FDBBAK.
// Nothing happens when D/N.FDBBAK does not exist. Logs the moves (level 9).
void RotatePreviousDatabase(const std::string& databaseFile, int64_t nowMs);

}  // namespace tresorio
