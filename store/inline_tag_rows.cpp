/*
 * Keeps a note's vault_inline_tags rows in step with its body, clearing old rows before inserting
 * the body's tags.
 */
#include "store/inline_tag_rows.h"

#include "notefile/inline_tags.h"

namespace store {

notefile::Result<void> InlineTagRows::replace(Connection& db, std::string_view path, std::string_view body,
                                              bool stored) {
  if (stored) {
    if (auto r = remove(db, path); !r) return r;
  }
  for (const auto& tag : notefile::inline_tags(body)) {
    // A tag found twice is kept once: the (path, tag) key makes the repeat ignored.
    if (auto r = insert_.run(db, path, tag); !r) return r;
  }
  return {};
}

notefile::Result<void> InlineTagRows::remove(Connection& db, std::string_view path) {
  return delete_.run(db, path);
}

}  // namespace store
