// Error codes: which are errors, their display form and their parsing.
#include <fmt/format.h>

#include <charconv>
#include <climits>
#include <string>

#include "framework/err.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Dotted codes start here: base + major * 100 + minor, so 10000101 is major 1, minor 1 and shows
// as "E001.01".
constexpr int kDottedBase = 10000000;

// A whole decimal integer with an optional sign; false for anything else.
bool ParseInt(std::string_view s, int& value) {
    // std::from_chars takes a leading minus but rejects a plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool IsNoErrorCode(int code) {
    return code <= 1 || (code >= 800 && code <= 899) || (code >= 50000 && code <= 59999);
}

std::string ErrorCodeToStr(int code, bool bracketed, bool emptyForNoError) {
    if (bracketed && emptyForNoError && code <= 1) return {};
    std::string s;
    if (code >= kDottedBase)
        s = fmt::format("E{:03}.{:02}", (code - kDottedBase) / 100, (code - kDottedBase) % 100);
    else
        s = std::to_string(code);
    return bracketed ? "[" + s + "]:" : s;
}

int ErrorStrToCode(const std::string& text, int defaultCode) {
    std::string s = Trim(Utf8Upper(text));
    bool dotted = !s.empty() && s.front() == 'E';
    if (dotted) s.erase(0, 1);
    size_t dot = s.find('.');
    int major = 0;
    // Without a point `dot` is npos and the whole text is parsed; an undotted "12.5" gives 12, its
    // tail ignored.
    if (!ParseInt(std::string_view(s).substr(0, dot), major)) return defaultCode;
    if (!dotted) return major;
    int minor = 0;
    // A minor part that is malformed or outside 0..99 counts as 0 and does not reject the code:
    // "E1.x" gives 10000100, "E1.7" gives 10000107.
    if (dot != std::string::npos && (!ParseInt(std::string_view(s).substr(dot + 1), minor) || minor < 0 || minor > 99))
        minor = 0;
    long long code = kDottedBase + static_cast<long long>(major) * 100 + minor;
    // The sum is made in long long so that a large major part is caught here before the narrowing
    // cast.
    if (code > INT_MAX || code < INT_MIN) return defaultCode;
    return static_cast<int>(code);
}

}  // namespace tresorio
