/*
 * Resolves link keys to note paths using compact hash entries over one shared title buffer. add
 * appends the title and a title entry, plus a stem entry when note_link_keys gives a second key.
 * resolve_key sorts lazily by hash, then position, binary-searches the hash and confirms each
 * candidate exactly. Positions index the NotePaths, so the first confirmed entry is the smallest
 * position among those answering.
 */
#include "notefile/title_keys.h"

#include <algorithm>
#include <functional>

#include "notefile/links.h"

namespace notefile {

namespace {

std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

void TitleKeys::add(std::size_t position, std::string_view title) {
  const std::string_view path = notes_.path(position);
  const auto keys = note_link_keys(path, title);
  // The title's offset is taken before the append, so the entry points at its own bytes.
  const std::uint64_t at = titles_.size();
  titles_ += title;
  entries_.push_back(Entry{key_hash(keys[0]), at, static_cast<std::uint32_t>(position),
                           static_cast<std::uint32_t>(title.size())});
  if (keys.size() > 1)
    entries_.push_back(Entry{key_hash(keys[1]), 0, static_cast<std::uint32_t>(position), kStem});
  sorted_ = false;
}

void TitleKeys::reserve(std::size_t notes) {
  // The extra quarter allows for about one note in four offering a stem entry besides its title
  // entry.
  entries_.reserve(entries_.size() + notes + notes / 4);
  titles_.reserve(titles_.size() + notes * 48);
}

bool TitleKeys::answers(const Entry& e, std::string_view key) const {
  if (e.title_size == kStem) return stem_key_is(notes_.path(e.position), key);
  return link_key_is(std::string_view(titles_).substr(e.title_at, e.title_size), key);
}

std::string_view TitleKeys::resolve_key(std::string_view key) {
  if (!sorted_) {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      // Ties on hash are ordered by position, so the scan below meets smaller positions first.
      return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    });
    sorted_ = true;
  }
  const std::uint64_t h = key_hash(key);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), h,
                             [](const Entry& e, std::uint64_t v) { return e.hash < v; });
  // Equal hashes are only candidates; answers compares the real title or stem, so a collision just
  // costs one more check.
  for (; it != entries_.end() && it->hash == h; ++it) {
    if (answers(*it, key)) return notes_.path(it->position);
  }
  return {};
}

}  // namespace notefile
