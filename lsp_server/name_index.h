#pragma once
// The names completion offers after `[[` (titles, aliases, paths), found by
// the first letter of any of their words: a completion scores only the
// names with a word that starts as the typed text does, not every name of
// the vault.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lsp_server {

// Whether a word starts at `i`: the name's start, or after a space, a
// hyphen, an underscore, a slash or a dot.
bool word_start(std::string_view name, std::size_t i);

class NameIndex {
 public:
  struct Name {
    std::uint32_t note;  // the note's position in the caller's list
    std::uint32_t part;  // which of its names
    std::uint64_t letters;  // letter_mask() of the name
    std::uint32_t offset, size;  // the name folded to ASCII lower case, in text()
  };

  // The bytes a text holds, as bits (ASCII case ignored; bytes beyond
  // letters and digits share bits): a name can match typed text only when
  // its mask holds every bit of the typed text's.
  static std::uint64_t letter_mask(std::string_view text);

  void clear();
  void add(std::string_view name, std::uint32_t note, std::uint32_t part);
  // The names with a word starting with the byte `c` (ASCII case ignored),
  // in the order they were added.
  const std::vector<Name>& starting(char c) const;
  // A name as added, folded to ASCII lower case.
  std::string_view folded(const Name& name) const {
    return std::string_view(text_).substr(name.offset, name.size);
  }

 private:
  std::array<std::vector<Name>, 256> buckets_;
  std::string text_;  // every name, folded
};

}  // namespace lsp_server
