// FormatErrorText: a template and an extra text made into the operator's text.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/err.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr char kRecordSeparator = '\x1e';
// The widest field a template may ask for: an overridden text with huge
// widths must not make showing an error run out of memory.
constexpr size_t kMaxFieldWidth = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The templates use the framework's printf-like format: "%%", and
// "%" [index ":"] ["-"] [width] ["." precision] "s" for a text argument.
// Anything else (a lone "%", a numeric type, too few arguments) does not
// format; the caller then shows the template as it is.
std::optional<std::string> FormatTexts(const std::string& fmt, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        ++i;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            continue;
        }
        auto number = [&](size_t& pos) -> std::optional<size_t> {
            size_t start = pos;
            size_t value = 0;
            while (pos < fmt.size() && IsDigit(fmt[pos]) && pos - start < 6) value = value * 10 + (fmt[pos++] - '0');
            if (pos == start) return std::nullopt;
            return value;
        };
        size_t save = i;
        if (auto idx = number(i); idx && i < fmt.size() && fmt[i] == ':') {
            next = *idx;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        size_t width = std::min(number(i).value_or(0), kMaxFieldWidth);
        std::optional<size_t> precision;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = number(i).value_or(0);
        }
        if (i >= fmt.size() || (fmt[i] != 's' && fmt[i] != 'S')) return std::nullopt;
        if (next >= args.size()) return std::nullopt;
        std::string arg = args[next++];
        if (precision && arg.size() > *precision) arg.resize(*precision);
        std::string pad(width > arg.size() ? width - arg.size() : 0, ' ');
        out += left ? arg + pad : pad + arg;
    }
    return out;
}

// Every "%s" (either case) removed.
std::string RemovePercentS(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S')) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// True when `extra` already carries the template's own wording (the part
// before the first "%s", or the one between the first and the second).
bool CarriesTemplateWording(const std::string& tmpl, const std::string& extra) {
    std::string lower = Utf8Lower(tmpl);
    size_t first = lower.find("%s");
    std::string a = lower.substr(0, first);
    std::string b;
    if (first != std::string::npos) {
        size_t second = lower.find("%s", first + 2);
        b = lower.substr(first + 2, second == std::string::npos ? std::string::npos : second - first - 2);
    }
    if (!Trim(a).empty() && ContainsText(extra, a)) return true;
    if (!Trim(b).empty() && ContainsText(extra, b)) return true;
    return false;
}

}  // namespace

std::string FormatErrorText(int code, const std::string& extra) {
    std::string tmpl = GetErrorTemplate(code, extra);
    if (code < 2) return extra;
    if (extra.empty()) return RemovePercentS(tmpl);
    if (CarriesTemplateWording(tmpl, extra)) return extra;
    if (tmpl == extra) return extra;

    std::string fmt = tmpl.empty() ? std::string("%s") : tmpl;
    fmt += " %s %s";
    // A record separator splits the extra text between the first two places.
    size_t sep = extra.find(kRecordSeparator);
    std::vector<std::string> args{extra.substr(0, sep),
                                  sep == std::string::npos ? std::string() : extra.substr(sep + 1), "", ""};
    if (auto text = FormatTexts(fmt, args)) return *text;
    return tmpl;
}

}  // namespace tresorio
