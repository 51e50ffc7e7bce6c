/*
 * Draws a throttled one-line counter on standard error and erases it when done. update redraws at
 * most once per kRedraw after the first draw, and builds its text with the static line. finish
 * clears the line and stops all later drawing, and the destructor calls it.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/io.h"

namespace cli {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

// Rounds to whole seconds, then prints m:ss below an hour and h:mm:ss from there, so 9999 s gives
// 2:46:39.
std::string duration(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

Progress::Progress(std::string what, std::size_t total)
    : Progress(std::move(what), total, isatty(STDERR_FILENO) == 1) {}

Progress::Progress(std::string what, std::size_t total, bool shown)
    : what_(std::move(what)),
      total_(total),
      shown_(shown),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { finish(); }

std::string Progress::line(std::string_view what, std::size_t done, std::size_t total, double elapsed) {
  std::string text = std::to_string(done);
  if (total > 0) text += "/" + std::to_string(total);
  text += " ";
  text += what;
  // A rate needs a moment of measuring before it means anything.
  if (elapsed >= 0.5 && done > 0) {
    const double rate = done / elapsed;
    text += ", " + std::to_string(std::lround(rate)) + "/s";
    // Time left is the remaining items over the average rate so far: 50 of 100 after 2 s is 25/s,
    // so 50/25 = 2 s, printed as 0:02.
    if (total > done) text += ", " + duration((total - done) / rate) + " left";
  }
  return text;
}

void Progress::update(std::size_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < kRedraw) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Carriage return, the line, then erase whatever a longer line left.
  err("\r" + line(what_, done, total_, elapsed) + "\x1b[K");
  drawn_ = true;
}

void Progress::finish() {
  if (drawn_) err("\r\x1b[K");
  drawn_ = false;
  shown_ = false;
}

store::PhaseProgress phase_updates(Progress& progress, std::string what) {
  // The callback keeps a reference to progress, so the Progress must outlive every call of it.
  return [&progress, what = std::move(what)](std::string_view phase, std::size_t done, std::size_t total) {
    progress.set_what(std::string(phase) + " " + what);
    progress.set_total(total);
    progress.update(done);
  };
}

}  // namespace cli
