#include "notefile/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// --- today ----------------------------------------------------------------
// init captures the offset once per process, so every case that calls it
// runs in a child process of its own.

std::string date_text(std::chrono::sys_seconds t) {
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::chrono::sys_seconds now_seconds() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A POSIX TZ value for a fixed zone `east` seconds ahead of UTC (whole minutes).
std::string fixed_zone(long east) {
  const long minutes = east / 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, "<QZX>-%02ld:%02ld", minutes / 60, minutes % 60);
  return buf;
}

void use_zone(const std::string& tz) {
  setenv("TZ", tz.c_str(), 1);
  tzset();
}

// An offset east of UTC that puts local time a few minutes past the next
// local midnight, so the local date is one day ahead of the UTC date.
long offset_just_past_midnight() {
  const long tod = static_cast<long>(now_seconds().time_since_epoch().count() % 86400);
  long east = 86400 - tod + 300;
  east = (east + 59) / 60 * 60;
  return east > 86400 ? 86400 : east;
}

// Exits 0 when today() is the local date `east` seconds ahead of UTC and a
// day past the UTC date; otherwise reports what it saw.
void expect_local_date(long east) {
  const std::string before = date_text(now_seconds() + std::chrono::seconds(east));
  const std::string got = notefile::today();
  const std::string after = date_text(now_seconds() + std::chrono::seconds(east));
  const std::string utc = date_text(now_seconds());
  if ((got != before && got != after) || got == utc) {
    std::fprintf(stderr, "today %s, local %s, utc %s\n", got.c_str(), after.c_str(), utc.c_str());
    std::exit(1);
  }
  std::exit(0);
}

TEST(TodayDeathTest, EastOfUtcAfterLocalMidnightGivesTheLocalDate) {
  EXPECT_EXIT(
      {
        const long east = offset_just_past_midnight();
        use_zone(fixed_zone(east));
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        if (localtime_r(&t, &tm) == nullptr || tm.tm_gmtoff != east) {
          std::fprintf(stderr, "zone not applied\n");
          std::exit(2);
        }
        notefile::init();
        // The captured offset is used even after the zone changes.
        use_zone("UTC0");
        expect_local_date(east);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TodayDeathTest, InitKeepsTheFirstCapturedOffset) {
  EXPECT_EXIT(
      {
        const long east = offset_just_past_midnight();
        use_zone(fixed_zone(east));
        notefile::init();
        use_zone("<WWW>12");
        notefile::init();
        expect_local_date(east);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TodayDeathTest, WithoutInitAsksForTheCurrentOffset) {
  EXPECT_EXIT(
      {
        const long east = offset_just_past_midnight();
        use_zone(fixed_zone(east));
        expect_local_date(east);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TodayDeathTest, UtcZoneGivesTheUtcDate) {
  EXPECT_EXIT(
      {
        use_zone("UTC0");
        notefile::init();
        const std::string before = date_text(now_seconds());
        const std::string got = notefile::today();
        std::exit(got == before || got == date_text(now_seconds()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- parse_stamp ----------------------------------------------------------

struct Accepted {
  const char* text;
  double seconds;
};

TEST(ParseStamp, PlainDatesAreMidnightUtc) {
  const Accepted cases[] = {
      {"2024-02-29", 1709164800},
      {" \t2024-02-29\n", 1709164800},
      {"\u30002024-02-29\u00a0", 1709164800},
      {"1970-01-01", 0},
      {"1969-12-31", -86400},
      {"0000-01-01", -62167219200},
      {"9999-12-31", 253402214400},
  };
  for (const auto& c : cases) EXPECT_EQ(notefile::parse_stamp(c.text), c.seconds) << c.text;
}

TEST(ParseStamp, EveryAcceptedDateAndTimeForm) {
  const double t = 1714557600;  // 2024-05-01T10:00:00Z, a Wednesday, day 122, week 18
  const Accepted cases[] = {
      // Calendar, ordinal and week dates, extended and basic.
      {"2024-05-01T10:00:00Z", t},
      {"20240501T100000Z", t},
      {"2024-122T10:00:00Z", t},
      {"2024122T100000Z", t},
      {"2024-W18-3T10:00:00Z", t},
      {"2024W183T100000Z", t},
      {"  2024-05-01T10:00:00Z  ", t},
      // Reduced time precision.
      {"2024-05-01T10Z", t},
      {"2024-05-01T10:00Z", t},
      {"20240501T10Z", t},
      {"20240501T1000Z", t},
      // Offsets.
      {"2024-05-01T10:00:00+02:00", t - 7200},
      {"2024-05-01T10:00:00+02", t - 7200},
      {"2024-05-01T10:00:00-05:30", t + 19800},
      {"2024-05-01T10:00:00-00:00", t},
      {"20240501T100000+0200", t - 7200},
      {"20240501T100000-03", t + 10800},
      {"2024-05-01T10+02:00", t - 7200},
      // The offset's colon is optional whatever the notation.
      {"2024-05-01T10:00:00+0200", t - 7200},
      {"20240501T100000+02:00", t - 7200},
      {"2024-05-01T10-0130", t + 5400},
      // Fractions belong to the last element; seconds are whole.
      {"2024-05-01T10:00:00.9Z", t},
      {"2024-05-01T10:00:00,999999999999Z", t},
      {"2024-05-01T10:00:59.99Z", t + 59},
      {"2024-05-01T10.5Z", t + 1800},
      {"2024-05-01T10:30,75Z", t + 1845},
      {"20240501T1030.75Z", t + 1845},
      {"2024-05-01T10.0002777777777778Z", t + 1},  // 1.00000000000008 s
      {"2024-05-01T10.000277777Z", t},  // 0.9999999972 s
      // Signed six-digit years.
      {"+002024-05-01T10:00:00Z", t},
      {"+0020240501T100000Z", t},
      {"+002024-W18-3T10Z", t},
      {"+010000-01-01T00:00:00Z", 253402300800},
      {"-000001-01-01T00:00:00Z", -62198755200},
      {"+999999-12-31T23:59:59Z", 31494784780799},
      {"-999999-01-01T00:00:00Z", -31619087596800},
      // Week-year edges.
      {"2020-W53-7T00Z", 1609632000},
      {"2009-W01-1T00Z", 1230508800},
      {"2008-W01-1T00Z", 1199059200},
      {"2024-366T00Z", 1735603200},
      // Leap seconds at the last second of a UTC day read as its :59.
      {"2016-12-31T23:59:60Z", 1483228799},
      {"2017-01-01T08:59:60+09:00", 1483228799},
      {"2024-05-01T05:29:60+05:30", 1714521599},  // 2024-04-30T23:59:60Z
      {"2024-05-01T23:59:60.5Z", 1714607999},
      {"2024-05-02T00:59:60+01", 1714607999},
  };
  for (const auto& c : cases) EXPECT_EQ(notefile::parse_stamp(c.text), c.seconds) << c.text;
}

TEST(ParseStamp, RefusedTexts) {
  const char* cases[] = {
      "",
      "   ",
      "2023-02-29",
      "2024-3-5",
      "2024-13-01",
      "2024-00-10",
      "24-05-01",
      "20240501",  // a basic date alone is not a plain date
      "2024-05",  // reduced dates
      "2024-05-01T10:00:00",  // no offset
      "2024-05-01 10:00:00Z",  // space separator
      "2024-05-01t10:00:00Z",
      "2024-05-01T10:00:00z",
      "2024-05-01T",
      "2024-05-01TZ",
      "2024-05T10Z",
      "2024-W18T10Z",
      "2023-02-29T10:00:00Z",
      "2024-000T00Z",
      "2023-366T00Z",
      "2021-W53-1T00Z",  // 2021 has 52 weeks
      "2024-W00-1T00Z",
      "2024-W18-0T00Z",
      "2024-W18-8T00Z",
      "2024-W183T00Z",
      "02024-05-01T10Z",  // five-digit year
      "+2024-05-01T10Z",  // sign needs six digits
      "2024-05-01T24:00:00Z",
      "2024-05-01T10:60:00Z",
      "2024-05-01T10:00:61Z",
      "2024-05-01T1:00:00Z",
      "2024-05-01T10:0:00Z",
      "2024-05-01T10:00:00.Z",
      "2024-05-01T10.5:30Z",  // fraction not on the last element
      "2024-05-01T10:00:00.5.5Z",
      "2024-05-01T10:00:00+2",
      "2024-05-01T10:00:00+02:0",
      "2024-05-01T10:00:00+24:00",
      "2024-05-01T10:00:00+02:60",
      "2024-05-01T10:00:00Z+02",
      "2024-05-01T10:00:00Zjunk",
      "2024-05-01T10:00:00Z 2",
      // Basic and extended notation mixed in one stamp.
      "2024-05-01T100000Z",
      "20240501T10:00:00Z",
      // A leap second anywhere but the last second of a UTC day.
      "2024-05-01T12:30:60Z",
      "2016-12-31T23:59:60+01:00",
      "2016-12-31T23:58:60Z",
      // Digits outside ASCII.
      "\u0662\u0660\u0662\u0664-05-01",
  };
  for (const char* text : cases) EXPECT_EQ(notefile::parse_stamp(text), std::nullopt) << text;
}

TEST(ParseStamp, HugeAndBinaryInputIsRefused) {
  EXPECT_EQ(notefile::parse_stamp("2024-05-01T10:00:00." + std::string(1 << 20, '9') + "Z"), 1714557600);
  EXPECT_EQ(notefile::parse_stamp(std::string("2024-05-01\0", 11)), std::nullopt);
  EXPECT_EQ(notefile::parse_stamp("2024-05-01T10:00:00\xff"), std::nullopt);
}

}  // namespace
