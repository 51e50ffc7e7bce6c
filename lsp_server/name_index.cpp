/*
 * Files each added name under the byte that starts each of its words, with ASCII case ignored.
 * Each name is folded to ASCII lower case once, into one shared string. starting() returns one
 * bucket, and folded() reads a name back by its offset and size.
 */
#include "lsp_server/name_index.h"

#include <bitset>

namespace lsp_server {

namespace {

unsigned char fold_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool word_start(std::string_view name, std::size_t i) {
  if (i == 0) return true;
  const char p = name[i - 1];
  return p == ' ' || p == '-' || p == '_' || p == '/' || p == '.';
}

std::uint64_t NameIndex::letter_mask(std::string_view text) {
  std::uint64_t mask = 0;
  for (const char ch : text) {
    const unsigned char c = fold_byte(ch);
    // Letters take bits 0–25 and digits take bits 26–35. Any other byte takes bit 36 plus its
    // value modulo 28, so a space (32) lands on bit 40.
    const unsigned bit = c >= 'a' && c <= 'z' ? c - 'a' : c >= '0' && c <= '9' ? 26 + (c - '0') : 36 + c % 28;
    mask |= std::uint64_t{1} << bit;
  }
  return mask;
}

void NameIndex::clear() {
  for (auto& bucket : buckets_) bucket.clear();
  text_.clear();
}

void NameIndex::add(std::string_view name, std::uint32_t note, std::uint32_t part) {
  std::bitset<256> seen;
  const std::uint64_t letters = letter_mask(name);
  const auto offset = static_cast<std::uint32_t>(text_.size());
  for (const char c : name) text_ += static_cast<char>(fold_byte(c));
  const auto size = static_cast<std::uint32_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!word_start(name, i)) continue;
    const unsigned char c = fold_byte(name[i]);
    // A name with several words starting with the same byte is filed once in that bucket; "Target
    // tot" appears once under 't'.
    if (seen[c]) continue;
    seen[c] = true;
    buckets_[c].push_back({note, part, letters, offset, size});
  }
}

const std::vector<NameIndex::Name>& NameIndex::starting(char c) const { return buckets_[fold_byte(c)]; }

}  // namespace lsp_server
