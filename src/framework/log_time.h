// Date-times as the framework keeps them: days since 30 December 1899, local
// time, the fraction being the time of day (0 = "no date"). The log's time
// stamps, file ages and the "older than" limits of file clean-up use them.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

using TDateTime = double;

inline constexpr double kMsPerDay = 86400000.0;

// The current local date-time.
TDateTime NowDateTime();
// A moment given in milliseconds since 1970-01-01 UTC, as local date-time.
TDateTime UnixMsToDateTime(int64_t unixMs);
// Local date-time back to milliseconds since 1970-01-01 UTC.
int64_t DateTimeToUnixMs(TDateTime dt);
// Midnight that starts the day `daysBack` days before today.
TDateTime StartOfDayDaysBack(int daysBack);

// Formats with a picture of the tokens YYYY, YY, MM, DD, HH, NN, SS and ZZZ
// (letters in either case); every other character is copied.
// "YYYYMMDD HHNNSS ZZZ" gives "20240131 142530 123".
std::string FormatDateTimeQV(const std::string& picture, TDateTime dt);

}  // namespace tresorio
