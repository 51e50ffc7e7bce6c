// parse_stamp: our own reader of the ISO 8601 forms a note header may carry.
// Dates are complete calendar (YYYY-MM-DD), ordinal (YYYY-DDD) or week
// (YYYY-Www-D) dates with a four-digit year or a signed six-digit year;
// the time follows a `T` and ends with `Z` or an offset. One stamp is either
// all extended notation (hyphens and colons) or all basic in its date and
// time, mixing the two is refused; the offset's colon is optional either way.
// Day arithmetic is done with the <chrono> calendar types.
#include <chrono>
#include <cstdint>
#include <optional>

#include "notefile/date.h"
#include "util/unicode.h"

namespace notefile {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86400;
// The Gregorian calendar repeats every 400 years, which are this many days.
constexpr std::int64_t kDaysPer400Years = 146097;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A year moved into [0, 400) by whole 400-year cycles, so that
// std::chrono::year can hold it, and the days those cycles span.
struct ShiftedYear {
  std::chrono::year year;
  std::int64_t cycle_days;
};

ShiftedYear shift(std::int64_t y) {
  const std::int64_t cycles = floor_div(y, 400);
  return {std::chrono::year{static_cast<int>(y - cycles * 400)}, cycles * kDaysPer400Years};
}

std::int64_t count(sys_days d) { return d.time_since_epoch().count(); }

std::optional<std::int64_t> calendar_days(std::int64_t y, unsigned m, unsigned d) {
  const ShiftedYear s = shift(y);
  const std::chrono::year_month_day ymd{s.year, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return count(sys_days{ymd}) + s.cycle_days;
}

std::optional<std::int64_t> ordinal_days(std::int64_t y, unsigned ordinal) {
  const ShiftedYear s = shift(y);
  const unsigned length = s.year.is_leap() ? 366 : 365;
  if (ordinal < 1 || ordinal > length) return std::nullopt;
  const sys_days jan1{s.year / std::chrono::January / 1};
  return count(jan1) + ordinal - 1 + s.cycle_days;
}

// Monday of ISO week 1: the Monday on or before 4 January.
sys_days first_monday(std::chrono::year y) {
  const sys_days jan4{y / std::chrono::January / 4};
  return jan4 - days{std::chrono::weekday{jan4}.iso_encoding() - 1};
}

std::optional<std::int64_t> week_days(std::int64_t y, unsigned week, unsigned weekday) {
  if (weekday < 1 || weekday > 7 || week < 1) return std::nullopt;
  const ShiftedYear s = shift(y);
  const sys_days start = first_monday(s.year);
  const auto weeks = (first_monday(s.year + std::chrono::years{1}) - start).count() / 7;
  if (week > weeks) return std::nullopt;
  return count(start) + (week - 1) * 7 + (weekday - 1) + s.cycle_days;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A left-to-right reader over the stamp.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ == text_.size(); }
  std::size_t left() const { return text_.size() - pos_; }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly n ASCII digits as a number.
  std::optional<unsigned> digits(std::size_t n) {
    if (left() < n) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text_[pos_ + i];
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += n;
    return value;
  }
  // How many ASCII digits follow.
  std::size_t digit_run() const {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && is_digit(text_[pos_ + n])) ++n;
    return n;
  }
  std::string_view take(std::size_t n) {
    const std::string_view part = text_.substr(pos_, n);
    pos_ += n;
    return part;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Notation { Basic, Extended };

struct Date {
  std::int64_t days;
  Notation notation;
};

std::optional<std::int64_t> read_year(Reader& r) {
  if (r.peek() == '+' || r.peek() == '-') {
    const bool negative = r.peek() == '-';
    r.eat(r.peek());
    const auto y = r.digits(6);
    if (!y) return std::nullopt;
    return negative ? -static_cast<std::int64_t>(*y) : static_cast<std::int64_t>(*y);
  }
  const auto y = r.digits(4);
  if (!y) return std::nullopt;
  return *y;
}

// A complete date up to the `T`, in either notation.
std::optional<Date> read_date(Reader& r) {
  const auto y = read_year(r);
  if (!y) return std::nullopt;
  if (r.eat('-')) {
    if (r.eat('W')) {  // YYYY-Www-D
      const auto w = r.digits(2);
      if (!w || !r.eat('-')) return std::nullopt;
      const auto d = r.digits(1);
      if (!d) return std::nullopt;
      const auto days = week_days(*y, *w, *d);
      if (!days) return std::nullopt;
      return Date{*days, Notation::Extended};
    }
    const std::size_t run = r.digit_run();
    if (run == 3) {  // YYYY-DDD
      const auto days = ordinal_days(*y, *r.digits(3));
      if (!days) return std::nullopt;
      return Date{*days, Notation::Extended};
    }
    const auto m = r.digits(2);  // YYYY-MM-DD
    if (!m || run != 2 || !r.eat('-') || r.digit_run() != 2) return std::nullopt;
    const auto days = calendar_days(*y, *m, *r.digits(2));
    if (!days) return std::nullopt;
    return Date{*days, Notation::Extended};
  }
  if (r.eat('W')) {  // YYYYWwwD
    if (r.digit_run() != 3) return std::nullopt;
    const unsigned w = *r.digits(2);
    const auto days = week_days(*y, w, *r.digits(1));
    if (!days) return std::nullopt;
    return Date{*days, Notation::Basic};
  }
  const std::size_t run = r.digit_run();
  std::optional<std::int64_t> days;
  if (run == 3) {  // YYYYDDD
    days = ordinal_days(*y, *r.digits(3));
  } else if (run == 4) {  // YYYYMMDD
    const unsigned m = *r.digits(2);
    days = calendar_days(*y, m, *r.digits(2));
  }
  if (!days) return std::nullopt;
  return Date{*days, Notation::Basic};
}

// floor(0.<digits> * unit) for a run of decimal digits, exact for any length:
// the digits are multiplied from the last one up, keeping only the carry.
std::int64_t fraction_floor(std::string_view digits, std::int64_t unit) {
  std::int64_t carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    carry = ((*it - '0') * unit + carry) / 10;
  }
  return carry;
}

struct Time {
  std::int64_t seconds;  // since midnight, whole seconds, leap second as :59
  bool leap_second;  // the seconds element read 60
  std::int64_t hour_minute;  // hh*60 + mm, for the leap-second test
};

// hh[:mm[:ss]] (extended) or hh[mm[ss]] (basic), the last element with an
// optional fraction after a full stop or a comma.
std::optional<Time> read_time(Reader& r, Notation notation) {
  const auto h = r.digits(2);
  if (!h || *h > 23) return std::nullopt;
  // Another element follows: a colon in extended notation, a digit in basic.
  auto another = [&] {
    if (notation == Notation::Basic) return is_digit(r.peek());
    return r.eat(':');
  };
  std::optional<unsigned> m;
  std::optional<unsigned> s;
  if (another()) {
    m = r.digits(2);
    if (!m || *m > 59) return std::nullopt;
    if (another()) {
      s = r.digits(2);
      if (!s || *s > 60) return std::nullopt;
    }
  }
  std::int64_t seconds = *h * 3600 + static_cast<std::int64_t>(m.value_or(0)) * 60;
  const bool leap = s && *s == 60;
  if (s) seconds += leap ? 59 : *s;
  if (r.peek() == '.' || r.peek() == ',') {
    r.eat(r.peek());
    const std::size_t run = r.digit_run();
    if (run == 0) return std::nullopt;
    const std::string_view frac = r.take(run);
    if (!m) {
      seconds += fraction_floor(frac, 3600);
    } else if (!s) {
      seconds += fraction_floor(frac, 60);
    }
  }
  return Time{seconds, leap, *h * 60 + m.value_or(0)};
}

// `Z`, or ±hh with optional minutes, with or without a colon;
// the offset east of UTC in seconds.
std::optional<std::int64_t> read_offset(Reader& r) {
  if (r.eat('Z')) return 0;
  const char sign = r.peek();
  if (sign != '+' && sign != '-') return std::nullopt;
  r.eat(sign);
  const auto h = r.digits(2);
  if (!h || *h > 23) return std::nullopt;
  unsigned m = 0;
  if (!r.done()) {
    r.eat(':');  // offsets are written with or without a colon in either notation
    const auto mm = r.digits(2);
    if (!mm || *mm > 59) return std::nullopt;
    m = *mm;
  }
  const std::int64_t off = *h * 3600 + m * 60;
  return sign == '-' ? -off : off;
}

std::optional<double> parse_date_time(std::string_view text) {
  Reader r(text);
  const auto date = read_date(r);
  if (!date || !r.eat('T')) return std::nullopt;
  const auto time = read_time(r, date->notation);
  if (!time) return std::nullopt;
  const auto offset = read_offset(r);
  if (!offset || !r.done()) return std::nullopt;
  if (time->leap_second) {
    // Only the last second of a UTC day can be a leap second: the minute
    // must be 23:59 once the offset is taken off.
    const std::int64_t utc_minute_start = time->hour_minute * 60 - *offset;
    if (utc_minute_start - floor_div(utc_minute_start, kSecondsPerDay) * kSecondsPerDay != 86340) {
      return std::nullopt;
    }
  }
  return static_cast<double>(date->days * kSecondsPerDay + time->seconds - *offset);
}

// Exactly YYYY-MM-DD.
std::optional<double> parse_plain_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  Reader r(text);
  const auto y = r.digits(4);
  r.eat('-');
  const auto m = r.digits(2);
  r.eat('-');
  const auto d = r.digits(2);
  if (!y || !m || !d) return std::nullopt;
  const auto days = calendar_days(*y, *m, *d);
  if (!days) return std::nullopt;
  return static_cast<double>(*days * kSecondsPerDay);
}

}  // namespace

std::optional<double> parse_stamp(std::string_view text) {
  const std::string_view trimmed = util::trim(text);
  if (const auto date = parse_plain_date(trimmed)) return date;
  return parse_date_time(trimmed);
}

}  // namespace notefile
