// The program's locale: the date, time and number formats and the day and
// month names used throughout the program. Czech (locale id 1029) unless the
// settings ini says otherwise ([Application] "OverrideLocaleID"), which
// InitLocaleFromSettings reads.
#pragma once
#include <array>
#include <string>

namespace tresorio {

struct TFormatSettingsQV {
    int LocaleId = 1029;
    std::string DateSeparator, TimeSeparator, DecimalSeparator, ThousandSeparator;
    // Pictures in the framework's tokens: d dd ddd dddd, m mm mmm mmmm, yy yyyy,
    // h hh, n nn (minutes), s ss, z zzz.
    std::string ShortDateFormat, LongDateFormat, ShortTimeFormat, LongTimeFormat;
    std::string TimeAMString, TimePMString;
    std::array<std::string, 12> ShortMonthNames, LongMonthNames;
    std::array<std::string, 7> ShortDayNames, LongDayNames;  // Sunday first
};

// `value` with `decimals` digits after the program's decimal separator
// ("1,50" in Czech): the numbers shown to the operator and written to the log.
std::string FormatFixed(double value, int decimals);
// A number printed with "." as its decimal point, with the program's
// decimal separator instead.
std::string WithDecimalSeparator(std::string number);

// The formats of a locale id: 1029 Czech, 1033 English (United States);
// any other id gives the Czech formats.
TFormatSettingsQV FormatSettingsForLocale(int localeId);

// Process-wide state: the formats, Czech until the framework start's
// InitLocaleFromSettings or a test's Set.
const TFormatSettingsQV& FormatSettingsQV();
void SetFormatSettingsQV(const TFormatSettingsQV& settings);
void ResetFormatSettingsQV();

// Framework start: [Application] "OverrideLocaleID" from the settings ini,
// whose default follows TApplicationQVDefaults.DefaultLCIDInitType (Czech
// 1029; the user's or system's locale taken from $LANG). Returns the id used.
int InitLocaleFromSettings();

// One local moment, broken down.
struct TDateTimeParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, ms = 0;
};
TDateTimeParts NowDateTimeParts();
// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeek(const TDateTimeParts& t);
int DayOfYear(const TDateTimeParts& t);
// ISO 8601 week of the year (weeks start on Monday; week 1 holds 4 January).
int IsoWeekOfYear(const TDateTimeParts& t);
// Week of the month: week 1 holds the 1st, weeks start on Monday.
int WeekOfMonth(const TDateTimeParts& t);

// Formats with the framework's date-time picture: the tokens above plus
// "ddddd" (short date), "dddddd" (long date), "t" (short time), "tt" (long
// time), "c" (short date and long time), "am/pm", "/" (date separator), ":"
// (time separator) and text in quotes, copied. "m" right after an hour token
// means minutes. Tokens compare without case.
std::string FormatDateTimeParts(const std::string& picture, const TDateTimeParts& t,
                                const TFormatSettingsQV& fs = FormatSettingsQV());

}  // namespace tresorio
