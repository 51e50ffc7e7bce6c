/*
 * Implements the character spacing behind vault_fts_cjk. is_cjk tests fixed code point ranges, and
 * has_cjk scans text for any match. spaced_cjk wraps each match in U+200B, and unspaced_cjk strips
 * every U+200B. CjkTextRows stores the spaced title and body under the note's rowid, through
 * cached statements reused across notes.
 */
#include "store/cjk_text.h"

#include "util/unicode.h"

namespace store {

namespace {

constexpr std::string_view kZeroWidthSpace = "\u200B";

}  // namespace

bool is_cjk(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x2FDF) ||  // radicals
         (cp >= 0x3005 && cp <= 0x3007) ||  // 々 〆 〇
         (cp >= 0x3040 && cp <= 0x30FF) ||  // hiragana, katakana
         (cp >= 0x31F0 && cp <= 0x31FF) ||  // katakana extensions
         (cp >= 0x3400 && cp <= 0x4DBF) ||  // Han extension A
         (cp >= 0x4E00 && cp <= 0x9FFF) ||  // Han
         (cp >= 0xAC00 && cp <= 0xD7AF) ||  // Hangul syllables
         (cp >= 0xF900 && cp <= 0xFAFF) ||  // Han compatibility
         (cp >= 0xFF66 && cp <= 0xFF9F) ||  // half-width katakana
         (cp >= 0x20000 && cp <= 0x3134F);  // Han extensions B to G
}

bool has_cjk(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Every CJK character takes three or four bytes.
    if (static_cast<unsigned char>(text[pos]) < 0xE0) {
      ++pos;
      continue;
    }
    // decode_utf8 moves pos past the decoded character, which is what keeps this loop advancing.
    if (is_cjk(util::decode_utf8(text, pos))) return true;
  }
  return false;
}

std::string spaced_cjk(std::string_view text) {
  std::string out;
  // Each three-byte CJK character grows to nine bytes, so "東京" goes from 6 bytes to 18. Doubling
  // is only a starting size for the buffer.
  out.reserve(text.size() * 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = util::decode_utf8(text, pos);
    if (is_cjk(cp)) {
      out += kZeroWidthSpace;
      // The original bytes are copied rather than cp being encoded again.
      out.append(text.substr(at, pos - at));
      out += kZeroWidthSpace;
    } else {
      out.append(text.substr(at, pos - at));
    }
  }
  return out;
}

std::string unspaced_cjk(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  // Removes every U+200B, including any that were in the text before spaced_cjk ran.
  for (std::size_t at; (at = text.find(kZeroWidthSpace, start)) != std::string_view::npos;) {
    out.append(text.substr(start, at - start));
    start = at + kZeroWidthSpace.size();
  }
  out.append(text.substr(start));
  return out;
}

notefile::Result<void> optimize_cjk_text(Connection& db) {
  return db.exec("INSERT INTO vault_fts_cjk(vault_fts_cjk) VALUES('optimize')");
}

notefile::Result<void> CjkTextRows::remove(Connection& db, std::int64_t rowid) {
  return delete_.run(db, rowid);
}

notefile::Result<void> CjkTextRows::insert(Connection& db, std::int64_t rowid, std::string_view path,
                                           std::string_view title, std::string_view body) {
  // A note with no CJK text in either its title or its body gets no row here.
  if (!has_cjk(title) && !has_cjk(body)) return {};
  // OR REPLACE lets a second insert under the same rowid overwrite the earlier row.
  return insert_.run(db, rowid, path, spaced_cjk(title), spaced_cjk(body));
}

}  // namespace store
