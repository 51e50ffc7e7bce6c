#pragma once
// Creation stamps as other note tools write them, for importing their notes.
#include <optional>
#include <string>
#include <string_view>

namespace vault {

// Seconds since the epoch of a creation stamp: whatever parse_stamp reads,
// an ISO 8601 date and time without an offset (taken as UTC, with `T` or a
// space between date and time), or a whole number of epoch seconds or, from
// 100000000000 up, epoch milliseconds. Nothing for any other text.
std::optional<double> parse_created_stamp(std::string_view text);

// The instant as "YYYY-MM-DDTHH:MM:SSZ" (whole seconds, UTC).
std::string iso_utc(double seconds);

}  // namespace vault
