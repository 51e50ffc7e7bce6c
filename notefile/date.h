#pragma once
// Date stamps: today's local date and ISO 8601 stamps read back as instants.
#include <optional>
#include <string>
#include <string_view>

namespace notefile {

// Captures the local UTC offset once; call first thing in main, while the
// process has a single thread.
void init();
// Today's local date as YYYY-MM-DD.
std::string today();
// The local time of day now as HH:MM.
std::string time_of_day();
// Whether the text is a date that exists, written YYYY-MM-DD.
bool is_calendar_date(std::string_view text);
// Seconds since the epoch (whole seconds) of a YYYY-MM-DD date (midnight
// UTC) or an ISO 8601 date and time with a UTC designator or offset.
// A stamp is wholly basic or wholly extended notation (date, time and
// offset alike). A leap second (:60, only at 23:59 UTC) reads as 23:59:59.
std::optional<double> parse_stamp(std::string_view text);

}  // namespace notefile
