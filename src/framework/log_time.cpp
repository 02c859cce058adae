/*
 * Converts between UTC milliseconds and the local day-count date-time, and prints the latter
 * through a picture. The current time and the day-start limit both come through UnixMsToDateTime,
 * which adds the local offset that DateTimeToUnixMs takes off again. The formatter applies no
 * offset; it splits the value exactly as given.
 */
#include "framework/log_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "platform/civil_date.h"

namespace tresorio {
namespace {

constexpr int64_t kUnixEpochDays = kDateTimeUnixEpochDays;

// Offset of local time from UTC at the given moment, in seconds.
long LocalOffsetSeconds(time_t t) { return LocalUtcOffsetSeconds(t); }

}  // namespace

TDateTime UnixMsToDateTime(int64_t unixMs) {
    // Rounds down before 1970 too: -1 ms belongs to second -1, where plain division would give 0.
    time_t secs = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000));
    int64_t localMs = unixMs + static_cast<int64_t>(LocalOffsetSeconds(secs)) * 1000;
    return static_cast<double>(localMs) / kMsPerDay + kUnixEpochDays;
}

int64_t DateTimeToUnixMs(TDateTime dt) {
    int64_t localMs = std::llround((dt - kUnixEpochDays) * kMsPerDay);
    // The offset at the moment itself; close enough around a change of time.
    time_t guess = static_cast<time_t>(localMs / 1000);
    // The offset depends on the UTC moment, not known yet: the local time read as UTC gives a
    // first offset, and the final one is looked up at the moment that yields.
    long off = LocalOffsetSeconds(guess - LocalOffsetSeconds(guess));
    return localMs - static_cast<int64_t>(off) * 1000;
}

TDateTime NowDateTime() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return UnixMsToDateTime(static_cast<int64_t>(ms));
}

TDateTime StartOfDayDaysBack(int daysBack) {
    return std::floor(NowDateTime()) - daysBack;
}

std::string FormatDateTimeQV(const std::string& picture, TDateTime dt) {
    // Rounding before the split lets a carry reach every field: 0.4 ms short of midnight prints as
    // 00:00:00 of the next day.
    int64_t totalMs = std::llround(dt * kMsPerDay);
    // Floor division keeps msOfDay within 0..86399999 for negative values: a total of -1 gives day
    // -1 and 86399999.
    int64_t days = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
    int64_t msOfDay = totalMs - days * 86400000;
    int64_t y;
    unsigned mo, d;
    CivilFromDays(days - kUnixEpochDays, y, mo, d);
    const int h = static_cast<int>(msOfDay / 3600000);
    const int n = static_cast<int>(msOfDay / 60000 % 60);
    const int s = static_cast<int>(msOfDay / 1000 % 60);
    const int z = static_cast<int>(msOfDay % 1000);
    std::string out;
    out.reserve(picture.size() + 4);
    auto at = [&](size_t i, const char* tok) {
        for (size_t k = 0; tok[k]; ++k) {
            if (i + k >= picture.size()) return false;
            char c = picture[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != tok[k]) return false;
        }
        return true;
    };
    for (size_t i = 0; i < picture.size();) {
        // The longer token goes first; otherwise YY would match twice and 2024 would print as
        // 2424.
        if (at(i, "YYYY")) {
            out += fmt::format("{:04d}", y);
            i += 4;
        } else if (at(i, "YY")) {
            out += fmt::format("{:02d}", y % 100);
            i += 2;
        } else if (at(i, "MM")) {
            out += fmt::format("{:02d}", mo);
            i += 2;
        } else if (at(i, "DD")) {
            out += fmt::format("{:02d}", d);
            i += 2;
        } else if (at(i, "HH")) {
            out += fmt::format("{:02d}", h);
            i += 2;
        } else if (at(i, "NN")) {
            out += fmt::format("{:02d}", n);
            i += 2;
        } else if (at(i, "SS")) {
            out += fmt::format("{:02d}", s);
            i += 2;
        } else if (at(i, "ZZZ")) {
            out += fmt::format("{:03d}", z);
            i += 3;
        } else {
            out += picture[i];
            ++i;
        }
    }
    return out;
}

}  // namespace tresorio
