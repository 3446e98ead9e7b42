#pragma once
// Shillings as people read and type them: the locale's digit grouping, and amounts typed with
// grouping spaces or in other digit scripts.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillhaven {

// `value` with `separator` between digit groups; `grouping` as in localeconv(): each byte a
// group size from the right, the last one repeating, 0 or CHAR_MAX ending the grouping.
std::string groupDigits(long long value, std::string_view separator, std::string_view grouping);
// With the grouping of the user's numeric locale.
std::string localeGrouped(long long value);
// "12,500 TZS" (in the user's grouping).
std::string tzsText(long long value);

// An amount typed into a field: whole shillings in any decimal digit script (ASCII, Arabic-Indic,
// Eastern Arabic-Indic), with spaces, no-break spaces or commas between digit groups. Empty text
// is 0. Signs, exponents, fractions, other characters and amounts beyond 12 digits are nullopt.
std::optional<long long> parseAmount(std::string_view text);

// The local date alone of an ISO 8601 time, in the locale's format; the text itself when it is
// not a time.
std::string localDate(const std::string& iso);
// An ISO 8601 time in the local zone, formatted with a g_date_time_format pattern; the text as
// given when it cannot be read.
std::string localTime(const std::string& iso, const char* pattern);
// A local time formatted with a g_date_time_format pattern, in the interface language: in Swahili
// the month and day names are Swahili and the locale's composite formats (%x, %X, %c) are
// day/month/year on the 24-hour clock. Empty when it cannot be formatted.
std::string formatLocal(GDateTime* local, const char* pattern);

}  // namespace quillhaven
