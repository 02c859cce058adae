// TextUnescape: the backslash escapes of the error templates.
#include <string>

#include "framework/err.h"
#include "platform/text.h"

namespace tresorio {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses `digits` in `base`; false when a character is no digit of that base.
bool ParseDigits(std::string_view digits, int base, char32_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Digits are read up to F first and checked against the base here, so an 8 in an octal
        // number fails. With the at most four digits the callers pass, the value cannot overflow.
        if (d >= base) return false;
        value = value * base + d;
    }
    return true;
}

// A code point as UTF-8; surrogate halves cannot be encoded and become `bad`.
void AppendCode(std::string& out, char32_t c, char bad) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        out += bad;
    else if (c == 0)
        out += '\0';
    else
        AppendUtf8(out, c);
}

}  // namespace

// One pass over the text. Whenever an escape is handled, i is left on the last character it used
// up, and the loop's own increment moves past it. Single-letter escapes finish in the switch;
// numeric ones and literal characters are handled below it.
std::string TextUnescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= n) break;  // a backslash at the end is dropped
        char e = text[++i];
        switch (e) {
            case 'r': case 'R': out += '\r'; continue;
            case 'n': case 'N': out += '\n'; continue;
            case 't': case 'T': out += '\t'; continue;
            case 'a': case 'A': out += '\a'; continue;
            case 'b': case 'B': out += '\b'; continue;
            case 'e': case 'E': out += '\x1b'; continue;
            case 'f': case 'F': out += '\f'; continue;
            case 'v': case 'V': out += '\v'; continue;
            case 'c': case 'C': out += '}'; continue;
            case 'o': case 'O': out += '{'; continue;
            case 'g': case 'G': out += '>'; continue;
            case 'l': case 'L': out += '<'; continue;
            case 'p': case 'P': out += '|'; continue;
            default: break;
        }
        // Starts just after the escape letter, so adding the number of characters taken from it to
        // i keeps the position right.
        std::string_view rest = std::string_view(text).substr(i + 1);
        char32_t value = 0;
        // Exactly three decimal digits: "\#065" gives "A". Up to three characters are used up even
        // when they are no digits, and a single blank replaces them.
        if (e == '#') {
            std::string_view digits = rest.substr(0, 3);
            i += digits.size();
            bool ok = digits.size() == 3 && IsDigit(digits[0]) && IsDigit(digits[1]) && IsDigit(digits[2]) &&
                      ParseDigits(digits, 10, value);
            if (ok)
                AppendCode(out, value, ' ');
            else
                out += ' ';
        } else if (e >= '1' && e <= '7' && rest.size() >= 2 && IsDigit(rest[0]) && IsDigit(rest[1])) {
            // Octal with the first digit already in e: "\101" is 64 + 0 + 1 = 65, "A". "\189" is
            // used up whole and gives '?', because 8 is no octal digit. With fewer than two digits
            // following, the last branch applies and "\1x" gives "1x".
            std::string digits{e, rest[0], rest[1]};
            i += 2;
            if (ParseDigits(digits, 8, value))
                AppendCode(out, value, '?');
            else
                out += '?';
        } else if (e == '0') {
            // An octal digit after the zero commits to the three-digit form: "\012" is 8 + 2 = 10,
            // a line feed, while "\01" at the end of the text gives '?'. Otherwise the zero stands
            // alone, so "\09" is a NUL followed by "9".
            if (!rest.empty() && rest[0] >= '0' && rest[0] <= '7') {
                std::string_view more = rest.substr(0, 2);
                i += more.size();
                std::string digits = std::string(1, e) + std::string(more);
                if (more.size() == 2 && ParseDigits(digits, 8, value))
                    AppendCode(out, value, '?');
                else
                    out += '?';
            } else {
                out += '\0';
            }
        } else if (e == 'x' || e == 'X' || e == 'u' || e == 'U') {
            size_t len = (e == 'x' || e == 'X') ? 2 : 4;
            std::string_view digits = rest.substr(0, len);
            i += digits.size();
            if (digits.size() == len && ParseDigits(digits, 16, value))
                AppendCode(out, value, '?');
            else
                out += '?';
        } else {
            out += e;  // "\\" gives one backslash, "\%" a percent sign, ...
        }
    }
    return out;
}

}  // namespace tresorio
