/*
 * Works out local dates and clock times by adding a UTC offset to the system clock. init stores
 * the offset once in g_offset, and later calls reuse it even if the zone changes. Without init, or
 * when the stored offset could not be read, each call asks localtime_r again.
 */
#include "notefile/date.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace notefile {

namespace {

// The captured offset in seconds; nullopt inside means "could not be had".
struct OffsetCell {
  // Records that init has run, even when offset stayed nullopt.
  bool set = false;
  std::optional<long> offset;
};
OffsetCell g_offset;

std::optional<long> local_offset(std::time_t now) {
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return std::nullopt;
  const long off = tm.tm_gmtoff;
  // Rejects offsets of 26 hours (93600 s) or more either way.
  if (off <= -93600 || off >= 93600) return std::nullopt;
  return off;
}

}  // namespace

void init() {
  if (g_offset.set) return;
  const std::time_t now = std::time(nullptr);
  g_offset.offset = local_offset(now);
  g_offset.set = true;
}

namespace {

// Now, in local time, as seconds since the epoch.
std::chrono::sys_seconds local_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::optional<long> off;
  // A stored nullopt is not final: the offset is looked up again on every call.
  if (g_offset.set && g_offset.offset) {
    off = g_offset.offset;
  } else {
    off = local_offset(secs);
  }
  // With no offset at all, local time is taken to be UTC.
  return floor<seconds>(now) + seconds(off.value_or(0));
}

}  // namespace

std::string time_of_day() {
  using namespace std::chrono;
  const auto local = local_now();
  // Seconds since local midnight, split into hours and minutes.
  const hh_mm_ss hms{local - floor<days>(local)};
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()));
  return buf;
}

bool is_calendar_date(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      parts[i] = parts[i] * 10 + (text[k] - '0');
    }
  }
  // Digits alone pass any value; ok() then rejects dates like 2023-02-29 or month 13.
  return year_month_day{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                        day{static_cast<unsigned>(parts[2])}}
      .ok();
}

std::string today() {
  using namespace std::chrono;
  const auto local = local_now();
  const year_month_day ymd{floor<days>(local)};
  if (!ymd.ok()) return "1970-01-01";
  char buf[32];
  const int y = static_cast<int>(ymd.year());
  // Years outside 0 to 9999 fall back to the epoch date rather than printing more than four
  // digits.
  if (y < 0 || y > 9999) return "1970-01-01";
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace notefile
