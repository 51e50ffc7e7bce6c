#pragma once
// Link resolution over every note of a run, held compactly: the titles in
// one buffer, and each link key a note answers to as a 64-bit hash beside
// the note's position. A hash only finds candidates; each is confirmed
// against its title or file stem, so colliding hashes never mislead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/note_paths.h"

namespace notefile {

class TitleKeys {
 public:
  // `notes` must outlive this; positions index it.
  explicit TitleKeys(const NotePaths& notes) : notes_(notes) {}

  // Offers the note at `position` by its title and its file stem, as
  // Resolver::add does.
  void add(std::size_t position, std::string_view title);
  // Room for about `notes` more offers; pages never written are never
  // taken from the system, so a generous guess costs nothing.
  void reserve(std::size_t notes);

  // The path of the note a link key means: the smallest path whose title
  // or file stem answers to it, or the empty text. The first call after
  // an add sorts what was offered.
  std::string_view resolve_key(std::string_view key);

 private:
  static constexpr std::uint32_t kStem = 0xffffffffu;  // title_size of a stem's entry
  struct Entry {
    std::uint64_t hash;
    std::uint64_t title_at;
    std::uint32_t position;
    std::uint32_t title_size;
  };
  bool answers(const Entry& e, std::string_view key) const;

  const NotePaths& notes_;
  std::string titles_;
  std::vector<Entry> entries_;
  std::string scratch_;
  bool sorted_ = true;
};

}  // namespace notefile
