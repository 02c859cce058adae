// The one conversion between day counts and civil dates (proleptic
// Gregorian calendar), for the framework's date-times and file times.
#pragma once
#include <cstdint>

namespace tresorio {

// Days from 1970-01-01 to the date y-m-d.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
// The date `days` after 1970-01-01.
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

// Days from 1899-12-30 (day 0 of a framework date-time) to 1970-01-01.
inline constexpr int64_t kDateTimeUnixEpochDays = 25569;

}  // namespace tresorio
