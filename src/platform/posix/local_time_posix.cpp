/*
 * Converts times to local time with localtime_r, sharing no static buffer.
 */
#include "platform/civil_date.h"

namespace tresorio {

bool LocalTimeOf(std::time_t t, std::tm& local) { return localtime_r(&t, &local) != nullptr; }

long LocalUtcOffsetSeconds(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    // Positive east of UTC: UTC+1 gives 3600.
    return local.tm_gmtoff;
}

}  // namespace tresorio
