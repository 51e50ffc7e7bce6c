/*
 * Turns the creation stamps other note tools write into seconds since the epoch, and formats an
 * instant back as UTC text. parse_created_stamp tries notefile::parse_stamp first, then a bare run
 * of digits as epoch seconds or milliseconds, and last a date and time with no offset, which
 * local_date_time reads as UTC.
 */
#include "vault/import_dates.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "notefile/date.h"
#include "util/unicode.h"

namespace vault {

namespace {

// Empty text gives false, so an empty stamp never reaches from_chars.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "YYYY-MM-DD" then `T` or a space and "HH:MM" with optional ":SS" and an
// optional fraction; read as UTC by appending the designator.
std::optional<double> local_date_time(std::string_view s) {
  // Index 10 is the separator after "YYYY-MM-DD". Example: "2021-03-04 05:06" is 16 characters and
  // becomes "2021-03-04T05:06:00Z".
  if (s.size() < 16 || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
  std::string with_zone(s);
  with_zone[10] = 'T';
  if (with_zone.size() == 16) with_zone += ":00";
  with_zone += 'Z';
  return notefile::parse_stamp(with_zone);
}

}  // namespace

std::optional<double> parse_created_stamp(std::string_view text) {
  const std::string_view s = util::trim(text);
  if (auto stamp = notefile::parse_stamp(s)) return stamp;
  // Example: "1614830400000" (13 digits) reaches the milliseconds threshold and becomes
  // 1614830400, while "1614830400" stays as seconds.
  if (all_digits(s) && s.size() <= 15) {
    long long n = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), n).ec != std::errc()) return std::nullopt;
    if (n >= 100000000000LL) n /= 1000;  // milliseconds
    return static_cast<double>(n);
  }
  return local_date_time(s);
}

std::string iso_utc(double seconds) {
  using namespace std::chrono;
  // Flooring makes -0.5 become -1, so floor<days> and the time-of-day split stay right before the
  // epoch.
  const sys_seconds t{std::chrono::seconds(static_cast<long long>(std::floor(seconds)))};
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace vault
