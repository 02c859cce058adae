#include "platform/civil_date.h"

namespace tresorio {

bool LocalTimeOf(std::time_t t, std::tm& local) { return localtime_s(&local, &t) == 0; }

// The local time read back as if it were UTC, less the moment itself.
long LocalUtcOffsetSeconds(std::time_t t) {
    std::tm local{};
    if (localtime_s(&local, &t) != 0) return 0;
    return static_cast<long>(_mkgmtime(&local) - t);
}

}  // namespace tresorio
