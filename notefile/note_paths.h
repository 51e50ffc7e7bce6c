#pragma once
// The note files a run found, sorted by path and packed into one buffer:
// a million paths take their bytes and a few words each, not a string apiece.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/notes_parse.h"

namespace notefile {

class NotePaths {
 public:
  // Takes notes in any order, packed as they come; finish() sorts them.
  class Builder {
   public:
    explicit Builder(bool with_stats) : with_stats_(with_stats) {}
    void add(std::string_view path, std::optional<FileStat> stat);
    // Sorts by path; with `drop_repeats`, a path given twice is kept once
    // (its first metadata).
    NotePaths finish(bool drop_repeats = false) &&;

   private:
    bool with_stats_;
    std::string text_;
    std::vector<std::uint64_t> at_;
    std::vector<std::optional<FileStat>> stats_;
  };

  NotePaths() = default;

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view path(std::size_t i) const { return {text_.data() + spans_[i].at, spans_[i].size}; }
  // The metadata the walk read, when it read any.
  std::optional<FileStat> stat(std::size_t i) const { return stats_.empty() ? std::nullopt : stats_[i]; }
  // The position of `path`, when it is one of the notes.
  std::optional<std::size_t> find(std::string_view path) const;

 private:
  struct Span {
    std::uint64_t at;
    std::uint32_t size;
  };
  std::string text_;
  std::vector<Span> spans_;
  std::vector<std::optional<FileStat>> stats_;  // empty when no stat was read
};

}  // namespace notefile
