/*
 * Packs a version text into one 64-bit number, so that comparing versions is a plain integer
 * comparison.
 */
#include "framework/version_number.h"

#include <charconv>

#include "platform/text.h"

namespace tresorio {

namespace {

// A whole number as the framework's string-to-integer reads it: blanks before
// it, an optional sign, decimal digits, nothing after, within 32 bits.
bool ParsePart(std::string_view s, int64_t& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    // Requires a digit after the sign, since from_chars would accept a second minus.
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    if (negative) v = -v;
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

uint64_t VersionNumber(const std::string& text, uint64_t fallback) {
    if (Trim(text).empty()) return fallback;
    uint64_t number = 0;
    std::string_view rest(text);
    for (int part = 0; part < 4; ++part) {
        size_t dot = rest.find('.');
        int64_t v;
        if (!ParsePart(rest.substr(0, dot), v)) return fallback;
        // The shifts are 48, 32, 16 and 0, so "2.1" gives 0x0002000100000000. The mask keeps a
        // negative or large part out of its neighbours: 65537 counts as 1.
        number |= (uint64_t(v) & 0xFFFF) << (48 - 16 * part);
        if (dot == std::string_view::npos) return number;
        // After a trailing dot the rest is empty, which fails as a part: "1.2." gives `fallback`.
        rest.remove_prefix(dot + 1);
    }
    return fallback;  // a fifth part
}

int CompareVersions(const std::string& a, const std::string& b) {
    uint64_t x = VersionNumber(a), y = VersionNumber(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace tresorio
