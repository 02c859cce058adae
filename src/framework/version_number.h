// Version texts such as "2.1.0.5": up to four parts separated by ".", each a
// whole number cut to its low 16 bits, the first the most significant. Every
// comparison of versions in the program goes through these functions.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

// The version as one number (first part in the highest 16 bits, missing parts
// 0). A blank text, a part that is not a whole number or more than four parts
// give `fallback`.
uint64_t VersionNumber(const std::string& text, uint64_t fallback = 0);
// <0, 0, >0 as `a` is lower than, equal to or higher than `b` (texts that are
// no version count as 0).
int CompareVersions(const std::string& a, const std::string& b);
// `version` is `threshold` or higher.
inline bool VersionAtLeast(const std::string& version, const std::string& threshold) {
    return CompareVersions(version, threshold) >= 0;
}

}  // namespace tresorio
