#include "notefile/date.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace notefile {

namespace {

// The captured offset in seconds; nullopt inside means "could not be had".
struct OffsetCell {
  bool set = false;
  std::optional<long> offset;
};
OffsetCell g_offset;

std::optional<long> local_offset(std::time_t now) {
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return std::nullopt;
  const long off = tm.tm_gmtoff;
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

std::string today() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::optional<long> off;
  if (g_offset.set && g_offset.offset) {
    off = g_offset.offset;
  } else {
    off = local_offset(secs);
  }
  const auto local = floor<seconds>(now) + seconds(off.value_or(0));
  const year_month_day ymd{floor<days>(local)};
  if (!ymd.ok()) return "1970-01-01";
  char buf[32];
  const int y = static_cast<int>(ymd.year());
  if (y < 0 || y > 9999) return "1970-01-01";
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace notefile
