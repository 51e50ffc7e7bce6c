/*
 * Turns a note title into a file-name stem. The title is decomposed, marks from five combining
 * blocks are dropped, and it is lowercased. Runs of alphanumeric code points are joined by single
 * hyphens. The result is cut first to a code-point limit and then to a byte limit.
 */
#include "notefile/slug.h"

#include "util/unicode.h"

namespace notefile {

namespace {

constexpr std::size_t kMaxSlugCodePoints = 80;
// File names are limited to 255 bytes on common file systems; the slug
// leaves room for a "-N" counter and ".md" (80 three-byte letters fit).
constexpr std::size_t kMaxSlugBytes = 240;

bool is_dropped_mark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

std::string strip_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = util::decode_utf8(text, pos);
    if (!is_dropped_mark(cp)) util::append_utf8(out, cp);
  }
  return out;
}

}  // namespace

std::string slug(std::string_view title) {
  const std::string lowered = util::to_lower(strip_marks(util::nfd(title)));
  std::string joined;
  joined.reserve(lowered.size());
  bool pending_hyphen = false;
  std::size_t pos = 0;
  while (pos < lowered.size()) {
    const std::size_t start = pos;
    const char32_t cp = util::decode_utf8(lowered, pos);
    if (!util::is_alphanumeric(cp)) {
      // A hyphen is only armed once something is kept, so leading separators add nothing. A
      // separator at the end leaves it armed but never written, and a run of separators yields one
      // hyphen.
      pending_hyphen = !joined.empty();
      continue;
    }
    if (pending_hyphen) joined += '-';
    pending_hyphen = false;
    joined.append(lowered, start, pos - start);
  }
  // This cut can end on the hyphen itself, which is why the pop at the end exists.
  std::string out(util::take_code_points(joined, kMaxSlugCodePoints));
  if (out.size() > kMaxSlugBytes) {
    std::size_t cut = kMaxSlugBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty()) return "untitled";
  // Joined text never starts with a hyphen or holds two in a row, so at most one can trail and an
  // empty result is caught before.
  if (out.back() == '-') out.pop_back();
  return out;
}

}  // namespace notefile
