/*
 * Holds the program's date, time and number formats, and prints moments and numbers with them.
 * InitLocaleFromSettings chooses a locale id at start and installs its formats in one shared
 * record behind a mutex; FormatFixed and WithDecimalSeparator take the decimal separator from that
 * record. FormatDateTimeParts walks a picture token by token with the formats it is given, and
 * calls itself for tokens that stand for a whole stored picture. The calendar functions work from
 * the broken-down date they are given.
 */
#include "framework/settings_locale.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "framework/settings.h"
#include "platform/civil_date.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// Guards gSettings. One thread must not lock a std::mutex twice, so code that holds it must not
// call FormatSettingsQV or SetFormatSettingsQV.
std::mutex gMutex;
// Set during static initialisation, in no fixed order against globals of other files, so their
// initialisers must not rely on it.
TFormatSettingsQV gSettings = FormatSettingsForLocale(1029);

// A user locale that does not begin with "en" gives Czech; "en_GB" gets the United States formats
// too.
int LocaleFromLang() {
    if (StartsText("en", UserLocaleName())) return 1033;
    return 1029;
}

}  // namespace

// The pictures set here must not use "c", "t" or runs of five or more "d": FormatDateTimeParts
// expands those by calling itself on these same pictures, and could then go on without end.
TFormatSettingsQV FormatSettingsForLocale(int localeId) {
    TFormatSettingsQV fs;
    if (localeId == 1033) {
        fs.LocaleId = 1033;
        fs.DateSeparator = "/";
        fs.TimeSeparator = ":";
        fs.DecimalSeparator = ".";
        fs.ThousandSeparator = ",";
        fs.ShortDateFormat = "m/d/yyyy";
        fs.LongDateFormat = "dddd, mmmm d, yyyy";
        fs.ShortTimeFormat = "h:nn AM/PM";
        fs.LongTimeFormat = "h:nn:ss AM/PM";
        fs.TimeAMString = "AM";
        fs.TimePMString = "PM";
        fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
        fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        return fs;
    }
    fs.LocaleId = 1029;
    fs.DateSeparator = ".";
    fs.TimeSeparator = ":";
    fs.DecimalSeparator = ",";
    // A no-break space takes more than one byte in UTF-8, so separators are handled as strings,
    // not as single characters.
    fs.ThousandSeparator = "\u00a0";
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongDateFormat = "d. mmmm yyyy";
    fs.ShortTimeFormat = "h:nn";
    fs.LongTimeFormat = "h:nn:ss";
    fs.TimeAMString = "dop.";
    fs.TimePMString = "odp.";
    fs.ShortMonthNames = {"led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis", "pro"};
    fs.LongMonthNames = {"leden", "únor",  "březen", "duben", "květen",   "červen",
                         "červenec", "srpen", "září", "říjen", "listopad", "prosinec"};
    fs.ShortDayNames = {"ne", "po", "út", "st", "čt", "pá", "so"};
    fs.LongDayNames = {"neděle", "pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota"};
    return fs;
}

const TFormatSettingsQV& FormatSettingsQV() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSettings;
}

void SetFormatSettingsQV(const TFormatSettingsQV& settings) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings = settings;
}

std::string WithDecimalSeparator(std::string number) {
    std::string separator;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        separator = gSettings.DecimalSeparator;
    }
    // Only the first point is replaced, and a whole number such as "12" passes unchanged.
    const size_t point = number.find('.');
    if (point != std::string::npos && separator != ".") number.replace(point, 1, separator);
    return number;
}

std::string FormatFixed(double value, int decimals) {
    // This fmt format writes "." whatever the C locale is, and that is what WithDecimalSeparator
    // looks for: 2.5 with 2 decimals is "2.50", then "2,50" in Czech.
    return WithDecimalSeparator(fmt::format("{:.{}f}", value, decimals));
}

void ResetFormatSettingsQV() { SetFormatSettingsQV(FormatSettingsForLocale(1029)); }

int InitLocaleFromSettings() {
    int def = 1029;
    // This settles only the default; an id stored in the ini file wins over it.
    switch (ApplicationQVDefaults().DefaultLCIDInitType) {
        case TLCIDInitType::lcidCzech: def = 1029; break;
        case TLCIDInitType::lcidUserDefault:
        case TLCIDInitType::lcidSystemDefault:
        case TLCIDInitType::lcidDontTouch: def = LocaleFromLang(); break;
        case TLCIDInitType::lcidFileLocaleInfo: def = 1029; break;  // the program's own texts are Czech
    }
    int id = ReadIniInteger("Application", "OverrideLocaleID", def);
    SetFormatSettingsQV(FormatSettingsForLocale(id));
    // An id without formats of its own falls back to Czech, so 1031 in the ini file returns 1029,
    // the id really installed.
    return FormatSettingsQV().LocaleId == id ? id : FormatSettingsQV().LocaleId;
}

TDateTimeParts NowDateTimeParts() {
    // The clock is read once, so that the seconds and the milliseconds come from the same reading.
    auto now = std::chrono::system_clock::now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    LocalTimeOf(tt, tm);
    TDateTimeParts t;
    // std::tm counts years from 1900 and months from 0.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

int IsoDayOfWeek(const TDateTimeParts& t) {
    int64_t days = DaysFromCivil(t.year, t.month, t.day);  // 1970-01-01 was a Thursday
    // Day 0 gives (0 + 7 + 3) % 7 = 3, a Thursday. The 7 is for dates before 1970, where % leaves
    // a negative remainder: day -1 gives (-1 + 7 + 3) % 7 = 2, a Wednesday.
    int64_t w = ((days % 7) + 7 + 3) % 7;                  // 0 = Monday
    return int(w) + 1;
}

int DayOfYear(const TDateTimeParts& t) {
    // Counting from 1 January takes care of leap years: 1 March is day 61 in 2024 and day 60 in
    // 2023.
    return int(DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(t.year, 1, 1)) + 1;
}

int IsoWeekOfYear(const TDateTimeParts& t) {
    int doy = DayOfYear(t), dow = IsoDayOfWeek(t);
    // Gives 0 for days that belong to the last week of the year before: Friday 1 January 2021 is
    // (1 - 5 + 10) / 7 = 0, so it takes the week of 31 December 2020, (366 - 4 + 10) / 7 = 53. The
    // recursion goes one step only, as 31 December never computes below 52.
    int week = (doy - dow + 10) / 7;
    if (week < 1) {
        TDateTimeParts dec31{t.year - 1, 12, 31};
        return IsoWeekOfYear(dec31);
    }
    // Week 53 stands only when the next 1 January falls after a Thursday. Monday 30 December 2024
    // gives (365 - 1 + 10) / 7 = 53, but 1 January 2025 is a Wednesday, so the result is 1.
    if (week == 53) {
        TDateTimeParts jan1{t.year + 1, 1, 1};
        int d = IsoDayOfWeek(jan1);
        if (d >= 2 && d <= 4) return 1;  // 29-31 December belong to the next year's first week
    }
    return week;
}

int WeekOfMonth(const TDateTimeParts& t) {
    TDateTimeParts first{t.year, t.month, 1};
    int offset = IsoDayOfWeek(first) - 1;  // days of the first week before the 1st
    // 1 May 2021 is a Saturday, so the offset is 5: Sunday the 2nd gives (2 + 5 - 1) / 7 + 1 = 1,
    // and Monday the 3rd gives 7 / 7 + 1 = 2.
    return (t.day + offset - 1) / 7 + 1;
}

namespace {

// n == 1: no padding; otherwise two digits.
std::string OneOrTwoDigits(size_t n, int v) { return n == 1 ? std::to_string(v) : fmt::format("{:02}", v); }

// "d" to "dddddd": day, padded day, short and long day name, short and long date.
void AppendDayToken(std::string& out, size_t& n, const TDateTimeParts& t, const TFormatSettingsQV& fs) {
    // IsoDayOfWeek gives 7 for Sunday, and % 7 turns that into index 0, where the name arrays have
    // it; Monday to Saturday keep 1 to 6.
    if (n <= 2) out += OneOrTwoDigits(n, t.day);
    else if (n == 3) out += fs.ShortDayNames[size_t(IsoDayOfWeek(t) % 7)];
    else if (n == 4) out += fs.LongDayNames[size_t(IsoDayOfWeek(t) % 7)];
    else if (n == 5) out += FormatDateTimeParts(fs.ShortDateFormat, t, fs);
    else out += FormatDateTimeParts(fs.LongDateFormat, t, fs), n = 6;
}

// "m" to "mmmm": the minute right after an hour, else month, padded month,
// short and long month name.
void AppendMonthToken(std::string& out, size_t& n, const TDateTimeParts& t, const TFormatSettingsQV& fs,
                      bool afterHour) {
    // Three or more letters are a month name even right after an hour.
    if (afterHour && n <= 2) out += OneOrTwoDigits(n, t.minute);
    else if (n <= 2) out += OneOrTwoDigits(n, t.month);
    else if (n == 3) out += fs.ShortMonthNames[size_t(t.month - 1) % 12];
    else out += fs.LongMonthNames[size_t(t.month - 1) % 12], n = 4;
}

// One run of n equal letters (n may shrink to what the token takes); true for an hour.
bool AppendLetterToken(std::string& out, char lc, size_t& n, const std::string& picture, size_t i,
                       const TDateTimeParts& t, int hour, bool afterHour, const TFormatSettingsQV& fs) {
    // Where a case cuts n, the rest of the run is left for the caller's next pass: "hhh" is
    // printed as "hh" and then "h".
    switch (lc) {
        case 'c':
            out += FormatDateTimeParts(fs.ShortDateFormat, t, fs) + " " + FormatDateTimeParts(fs.LongTimeFormat, t, fs);
            n = 1;
            return false;
        case 'd': AppendDayToken(out, n, t, fs); return false;
        case 'm': AppendMonthToken(out, n, t, fs, afterHour); return false;
        case 'y':
            if (n <= 2) out += fmt::format("{:02}", t.year % 100);
            else out += fmt::format("{:04}", t.year), n = 4;
            return false;
        case 'h': n = std::min<size_t>(n, 2); out += OneOrTwoDigits(n, hour); return true;
        case 'n': n = std::min<size_t>(n, 2); out += OneOrTwoDigits(n, t.minute); return false;
        case 's': n = std::min<size_t>(n, 2); out += OneOrTwoDigits(n, t.second); return false;
        case 'z':
            if (n >= 3) out += fmt::format("{:03}", t.ms), n = 3;
            else out += std::to_string(t.ms), n = 1;
            return false;
        case 't':
            n = std::min<size_t>(n, 2);
            out += FormatDateTimeParts(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs);
            return false;
        // Letters that are no token are copied from the picture, so they keep their case.
        default: out.append(picture, i, n); return false;
    }
}

}  // namespace

std::string FormatDateTimeParts(const std::string& picture, const TDateTimeParts& t, const TFormatSettingsQV& fs) {
    std::string out;
    // Changes only at letter tokens, so in "hh:mm" the colon does not break the link between the
    // hour and its minutes.
    bool lastWasHour = false;
    // With an AM/PM marker the hours count from 1 to 12.
    const int hour = ContainsText(picture, "am/pm") ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour;
    size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '"' || c == '\'') {
            size_t e = picture.find(c, i + 1);
            // An unclosed quote copies everything up to the end of the picture.
            if (e == std::string::npos) e = picture.size();
            out += picture.substr(i + 1, e - i - 1);
            i = e + 1;
        } else if (c == '/' || c == ':') {
            out += c == '/' ? fs.DateSeparator : fs.TimeSeparator;
            ++i;
        } else if (StartsText("am/pm", picture.substr(i))) {
            // Tested before the single letters, or each "m" of the marker would be printed as a
            // month or a minute. Midnight counts as AM and noon as PM.
            out += t.hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 5;
        } else if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) {
            out += c;
            ++i;
        } else {
            const char lc = char(c | 0x20);
            size_t n = 0;
            while (i + n < picture.size() && (picture[i + n] | 0x20) == lc) ++n;
            lastWasHour = AppendLetterToken(out, lc, n, picture, i, t, hour, lastWasHour, fs);
            i += n;
        }
    }
    return out;
}

}  // namespace tresorio
