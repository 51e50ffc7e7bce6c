#pragma once
// A progress line on standard error for long work: count, rate and time
// left, redrawn at most ten times a second and erased at the end. It shows
// only when standard error is a terminal, so pipes, files and tests see
// exactly what they saw without it.
#include <chrono>
#include <cstddef>
#include <string>

#include "store/reindex.h"

namespace cli {

class Progress {
 public:
  // `what` names the items ("notes"); `total` may be 0 when unknown.
  Progress(std::string what, std::size_t total);
  // For tests and callers that decide themselves.
  Progress(std::string what, std::size_t total, bool shown);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void set_total(std::size_t total) { total_ = total; }
  void set_what(std::string what) {
    if (what != what_) {
      // A new phase counts its own rate and is drawn at once.
      start_ = std::chrono::steady_clock::now();
      last_ = {};
    }
    what_ = std::move(what);
  }
  void update(std::size_t done);
  // Erases the line; later updates draw nothing.
  void finish();

  // The line for `done` items after `elapsed` seconds, without control codes.
  static std::string line(std::string_view what, std::size_t done, std::size_t total, double elapsed);

 private:
  std::string what_;
  std::size_t total_ = 0;
  bool shown_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// Updates for work told in phases: the line reads "<phase> <what>".
store::PhaseProgress phase_updates(Progress& progress, std::string what);

}  // namespace cli
