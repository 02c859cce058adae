// The one conversion between day counts and civil dates (proleptic
// Gregorian calendar), for the framework's date-times and file times.
#pragma once
#include <cstdint>
#include <ctime>

namespace tresorio {

// Days from 1970-01-01 to the date y-m-d.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
// The date `days` after 1970-01-01.
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

// Days from 1899-12-30 (day 0 of a framework date-time) to 1970-01-01.
inline constexpr int64_t kDateTimeUnixEpochDays = 25569;

// The local time of the moment `t` (false when the system cannot tell).
bool LocalTimeOf(std::time_t t, std::tm& local);
// The offset of local time from UTC at the moment `t`, in seconds.
long LocalUtcOffsetSeconds(std::time_t t);

}  // namespace tresorio
