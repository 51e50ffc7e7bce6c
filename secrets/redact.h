#pragma once
// Secret redaction: every credential the pattern table recognises is
// replaced by a placeholder "<<SECRET:label#ffff>>" carrying a short
// SHA-256 fingerprint of the secret.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace secrets {

// One replaced secret: its label and the placeholder that replaced it.
struct SecretHit {
  std::string name;
  std::string placeholder;
};

// Byte spans of the capture groups of one match; group 0 is the match.
struct GroupSpans {
  std::size_t begin[3] = {0, 0, 0};
  std::size_t end[3] = {0, 0, 0};
};

// The texts of one match that tell a key from ordinary text: the whole
// match, the name of an assignment, what stands between the name and the
// value (the sign, quotes and spaces), and the secret.
struct MatchText {
  std::string_view whole;
  std::string_view name;
  std::string_view between;
  std::string_view secret;
};

// One row of the pattern table.
struct Pattern {
  std::unique_ptr<re2::RE2> regex;
  // A fixed label, or none: then the text of label_group, upper-cased.
  std::optional<std::string> label;
  int secret_group = 0;
  int label_group = 0;
  // The secret must pass plausible_secret (set for rows whose secret is a
  // capture group).
  bool checked = false;
  // The expression starts with a Unicode word boundary. RE2's \b is ASCII
  // only, so the regex leaves it out and the redactor tests it itself.
  bool word_start = false;
  // Fills the spans of groups 1 and 2 from the whole match (set when the
  // pattern has groups). RE2 finds the match with its DFA alone; the groups
  // of these expressions follow from the match by a linear walk, which
  // keeps a megabyte-long match from going through RE2's slower NFA.
  void (*split)(std::string_view text, GroupSpans& spans) = nullptr;
  // True when the secret the match found is ordinary text rather than a
  // key (see ordinary_run); such a match is skipped.
  bool (*ordinary)(const MatchText& match) = nullptr;
};

// The shared pattern table, compiled on the first call.
const std::vector<Pattern>& patterns();

// Whether every pattern of the table compiled ("redaction pattern is a
// literal" when one did not: a programming error). A redactor with a broken
// table replaces every text whole with one placeholder, so a front end that
// writes checks this before its work.
[[nodiscard]] std::expected<void, std::string> pattern_table_status();

// True when a captured value looks like a real secret rather than a sample.
bool plausible_secret(std::string_view value);

// True when a run reads as ordinary text: split at - _ . and /, every piece
// is a word (lower-case, Capitalised, an upper-case abbreviation, or
// CamelCase words), a number, or a short tag such as v2, mp3 or x86, and
// words, numbers and tags make up at least half of its letters and digits. A
// random key mixes letters, digits and cases in ways words do not; kebab
// slugs, snake_case names, dotted names and paths are ordinary. A run
// holding + or = (base64) is never ordinary.
bool ordinary_run(std::string_view run);

// The first two bytes of the SHA-256 digest of the secret, as four
// lower-case hexadecimal digits.
std::string fingerprint(std::string_view secret);

class SecretRedactor {
 public:
  struct Redacted {
    std::string text;
    std::vector<SecretHit> hits;
  };
  // Replaces every secret found; hits are ordered by pattern in reverse
  // table order, and by position within one pattern. After the patterns
  // have run over the text as written, they run once more over its
  // normalised shadow (see redact_shadow.h), which finds keys split by
  // markup, escapes or invisible characters; each such secret's whole
  // original span, disguise included, becomes the placeholder, and its
  // fingerprint is that of the secret as the shadow reads it.
  Redacted redact(std::string_view text) const;
  // The patterns over the text as written only, without the shadow.
  Redacted redact_literal(std::string_view text) const;
};

}  // namespace secrets
