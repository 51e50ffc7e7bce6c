#include "secrets/redact.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include "secrets/prefilter.h"
#include "secrets/redact_shadow.h"
#include "util/hex.h"
#include "util/sha256.h"
#include "util/unicode.h"

namespace secrets {

namespace {

// White space as the Unicode White_Space property has it (RE2's \s is
// ASCII only).
constexpr const char* kSpace =
    "[\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}]";

// A word character of Unicode regular expressions: Alphabetic, marks,
// decimal digits, connector punctuation and the two join controls.
bool is_word_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
  }
  if (cp == 0x200C || cp == 0x200D) return true;
  if (util::is_alphabetic(cp)) return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

// The code point that ends at byte `end`; U+FFFD when the bytes before
// `end` are not a complete UTF-8 sequence.
char32_t code_point_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t p = start;
  const char32_t cp = util::decode_utf8(text, p);
  return p == end ? cp : util::kReplacement;
}

// A match of the assignment rule begins with a word character, so a word
// boundary stands before it exactly when no word character precedes it.
bool at_word_start(std::string_view text, std::size_t pos) {
  return pos == 0 || !is_word_char(code_point_before(text, pos));
}

// The end of the run of word characters that starts at pos. An escaped
// underscore counts as the underscore it stands for.
std::size_t word_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    if (text[pos] == '\\' && pos + 1 < text.size() && text[pos + 1] == '_') {
      pos += 2;
      continue;
    }
    std::size_t p = pos;
    if (!is_word_char(util::decode_utf8(text, p))) break;
    pos = p;
  }
  return pos;
}

std::size_t skip_space(std::string_view text, std::size_t pos, std::size_t end) {
  while (pos < end) {
    std::size_t p = pos;
    if (!util::is_white_space(util::decode_utf8(text, p))) break;
    pos = p;
  }
  return pos;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Past the sign of an assignment at pos: "=>" (Ruby and PHP hashes), "="
// or ":".
std::size_t past_sign(std::string_view text, std::size_t pos) {
  return pos + (text.compare(pos, 2, "=>") == 0 ? 2 : 1);
}

// A character of [A-Z0-9_] under (?i): ASCII letters, digits and the
// underscore, plus the two non-ASCII letters that case-fold into that
// range, KELVIN SIGN (U+212A) and LATIN SMALL LETTER LONG S (U+017F).
// Returns its length in bytes, 0 for any other character.
std::size_t name_char_len(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
    return 1;
  }
  if (c == '\\' && pos + 1 < text.size() && text[pos + 1] == '_') return 2;  // an escaped underscore
  const std::string_view rest = text.substr(pos);
  if (rest.starts_with("\xE2\x84\xAA")) return 3;
  if (rest.starts_with("\xC5\xBF")) return 2;
  return 0;
}

// bearer\s+(value): "bearer" is six ASCII bytes under (?i); the value runs
// from the end of the white space to the end of the match.
void split_bearer(std::string_view text, GroupSpans& g) {
  g.begin[1] = skip_space(text, g.begin[0] + 6, g.end[0]);
  g.end[1] = g.end[0];
}

// (name)\s*[=:]\s*["']?(value)["']?: the name is the whole run of name
// characters (white space or the sign must follow it), the value ends at
// the match end or just before a closing quote (quotes are not value
// characters).
void split_assignment(std::string_view text, GroupSpans& g) {
  std::size_t pos = g.begin[0];
  while (pos < g.end[0]) {
    const std::size_t n = name_char_len(text, pos);
    if (n == 0) break;
    pos += n;
  }
  g.begin[1] = g.begin[0];
  g.end[1] = pos;
  pos = skip_space(text, pos, g.end[0]);
  pos = skip_space(text, past_sign(text, pos), g.end[0]);
  if (pos < g.end[0] && is_quote(text[pos])) ++pos;
  g.begin[2] = pos;
  g.end[2] = is_quote(text[g.end[0] - 1]) ? g.end[0] - 1 : g.end[0];
}

// ["'](name)["']\s*[=:]\s*["'](value)["']: the name runs from after the
// opening quote to the first quote; the value from after the quote that
// follows the sign to the closing quote.
void split_quoted_assignment(std::string_view text, GroupSpans& g) {
  std::size_t pos = g.begin[0] + 1;
  g.begin[1] = pos;
  while (pos < g.end[0] && !is_quote(text[pos])) ++pos;
  g.end[1] = pos;
  pos = skip_space(text, pos + 1, g.end[0]);
  pos = skip_space(text, past_sign(text, pos), g.end[0]);
  g.begin[2] = pos + 1;
  g.end[2] = g.end[0] - 1;
}

// scheme://user:(password)@: the password runs from the first colon after
// the user name to the at sign that ends the match, the last one before the
// host (a password may hold an at sign of its own).
void split_url_password(std::string_view text, GroupSpans& g) {
  std::size_t pos = text.find("://", g.begin[0]) + 3;
  while (text[pos] != ':') ++pos;
  g.begin[1] = pos + 1;
  g.end[1] = g.end[0] - 1;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_vowel(char c) { return std::string_view("aeiouyAEIOUY").find(c) != std::string_view::npos; }
bool is_separator(char c) { return c == '-' || c == '_' || c == '.' || c == '/'; }

// How one piece of a run (between separators) reads: as a word, a number or
// a short tag (word_like), and how many of its characters are words,
// numbers or tags of three characters or more (good).
struct PieceReading {
  bool word_like = false;
  std::size_t good = 0;
  int words = 0;  // CamelCase words of a letters-only piece of 7 letters or more
};

PieceReading read_piece(std::string_view p) {
  bool lower = false, upper = false, digit = false;
  for (const char c : p) {
    if (is_lower(c)) {
      lower = true;
    } else if (is_upper(c)) {
      upper = true;
    } else if (is_digit(c)) {
      digit = true;
    } else {
      return {};
    }
  }
  if (!lower && !upper) return {true, p.size()};  // a number (or nothing)
  if (digit) {
    // A tag such as v2, mp3, x86, ipv6, sha256, i18n: short, one case, few
    // changes between letters and digits.
    if ((lower && upper) || p.size() > 8) return {};
    int changes = 0;
    for (std::size_t i = 1; i < p.size(); ++i) changes += is_digit(p[i]) != is_digit(p[i - 1]);
    return {changes <= 2, p.size() >= 3 ? p.size() : 0};
  }
  // Letters only. A short piece is a word in any case (WiFi, kHz, FedEx);
  // a longer one may be words in CamelCase ("HTMLParserTests" is HTML,
  // Parser, Tests): one word in any case is a word; several must each look
  // like one: an abbreviation of at most six capitals (a plural s allowed),
  // or three letters or more with a vowel (a first word of one or two
  // letters, as in iPhone or McBride, is allowed). A word counts as good
  // when it has two letters or more and a vowel, or at most four letters
  // (srv, pem, API).
  const auto good_word = [](std::string_view w) {
    return w.size() >= 2 && (w.size() <= 4 || std::any_of(w.begin(), w.end(), is_vowel));
  };
  const bool one_case = !(lower && upper) || std::all_of(p.begin() + 1, p.end(), is_lower);
  if (p.size() <= 6) return {true, one_case && good_word(p) ? p.size() : 0};
  PieceReading r{true, 0};
  int atoms = 0;
  bool all_fit = true;
  for (std::size_t i = 0; i < p.size(); ++atoms) {
    const std::size_t start = i;
    bool capitals = false;
    if (is_upper(p[i])) {
      std::size_t j = i;
      while (j < p.size() && is_upper(p[j])) ++j;
      if (j == p.size() || (j - i > 1 && p[j] == 's' && j + 1 == p.size())) {
        capitals = true;  // to the end: HTML, APIs
        i = p.size();
      } else if (j - i > 1) {
        capitals = true;
        i = j - 1;  // the last capital starts the next word
      } else {
        i = j;
      }
    }
    if (!capitals) {
      while (i < p.size() && is_lower(p[i])) ++i;
    }
    const std::string_view atom = p.substr(start, i - start);
    const bool vowel = std::any_of(atom.begin(), atom.end(), is_vowel);
    if (good_word(atom)) r.good += atom.size();
    if (capitals) {
      if (atom.size() > 6) all_fit = false;
    } else {
      const bool short_first = atoms == 0 && atom.size() <= 2;
      if (!short_first && (atom.size() < 3 || !vowel)) all_fit = false;
    }
  }
  r.word_like = atoms == 1 || all_fit;
  r.words = atoms;
  return r;
}

// A run of words is ordinary text only as a whole: one piece that is no
// word (a random stretch) makes it a key.
bool words_only(std::string_view run) {
  std::size_t total = 0;
  std::size_t good = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && !is_separator(run[i])) continue;
    const std::string_view piece = run.substr(start, i - start);
    const PieceReading r = read_piece(piece);
    if (!r.word_like) return false;
    total += piece.size();
    good += r.good;
    start = i + 1;
  }
  return 2 * good >= total;
}

// A vendor prefix of N characters that can also end an ordinary word (task-,
// risk_live_, laughs_): the rest of the run must not read as words.
template <std::size_t N>
bool ordinary_after_prefix(const MatchText& m) {
  return ordinary_run(m.whole.substr(N));
}

// A value of several pieces (a slug, a dotted name, a path) or a CamelCase
// identifier that reads as words; any other value of one piece is judged
// by plausible_secret alone.
bool ordinary_value(std::string_view value) {
  if (std::any_of(value.begin(), value.end(), is_separator)) return ordinary_run(value);
  // One piece: an identifier in CamelCase (IceCubesAppWidgetsExtension).
  const PieceReading r = read_piece(value);
  return r.words >= 2 && r.word_like && 2 * r.good >= value.size();
}

bool ordinary_bearer(const MatchText& m) { return ordinary_value(m.secret); }

// A name for a password (DB_PASSWORD, PASSPHRASE) takes a passphrase of
// words too, unless the value is a path; the prose word "Password:" does
// not (a configuration name has an underscore or an equals sign).
bool passphrase_name(const MatchText& m, bool config) {
  std::string name = util::to_upper(m.name);
  std::erase(name, '\\');
  const std::size_t cut = name.rfind('_');
  const std::string_view last =
      cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
  if (last != "PASSWORD" && last != "PASSWD" && last != "PASSPHRASE") return false;
  if (config || cut != std::string::npos) return true;
  return m.between.find('=') != std::string_view::npos;
}

// A plural in prose ("input keys: ...") names no variable.
bool prose_plural(std::string_view name) {
  const std::string upper = util::to_upper(name);
  for (const char* plural : {"KEYS", "TOKENS", "SECRETS", "PASSWORDS", "CREDENTIALS"}) {
    if (upper == plural) return true;
  }
  return false;
}

bool ordinary_assignment(const MatchText& m, bool config) {
  if (!config && prose_plural(m.name)) return true;
  if (!ordinary_value(m.secret)) return false;
  return m.secret.find('/') != std::string_view::npos || !passphrase_name(m, config);
}

bool ordinary_plain_assignment(const MatchText& m) { return ordinary_assignment(m, false); }

bool ordinary_quoted_assignment(const MatchText& m) { return ordinary_assignment(m, true); }

// The password of a URL in documentation: a sample word or a variable.
bool sample_url_password(const MatchText& m) {
  const std::string_view pw = m.secret;
  if (pw.empty() || pw.front() == '$' || pw.front() == '%' || pw.front() == '{') return true;
  if (std::all_of(pw.begin(), pw.end(), [&](char c) { return c == pw.front(); }) &&
      (pw.front() == '*' || pw.front() == 'x' || pw.front() == 'X')) {
    return true;
  }
  const std::string lower = util::to_lower(pw);
  for (const char* sample : {"password", "passwd", "pass", "pwd", "pw", "secret", "changeme", "redacted"}) {
    if (lower == sample) return true;
  }
  return false;
}

Pattern make(const std::string& expr, bool latin1, std::optional<std::string> label, int secret_group = 0,
             int label_group = 0) {
  RE2::Options options;
  options.set_log_errors(false);
  // The expressions of the vendor rows are pure ASCII without case folding:
  // byte matching finds the same spans in UTF-8 text, and a private-key
  // block is still found when stray invalid bytes sit inside it.
  if (latin1) options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_dot_nl(false);
  options.set_max_mem(64 << 20);
  Pattern p;
  // A pattern that does not compile is reported by pattern_table_status,
  // and the redactor then refuses every text (see redact).
  p.regex = std::make_unique<RE2>(expr, options);
  p.label = std::move(label);
  p.secret_group = secret_group;
  p.label_group = label_group;
  p.checked = secret_group != 0;
  return p;
}

std::vector<Pattern> build_patterns() {
  const std::string space(kSpace);
  const std::string value = "[A-Za-z0-9_\\-\\.=/+]";
  const std::string sign = space + "*(?:=>|[=:])" + space + "*";
  std::vector<Pattern> table;
  table.push_back(make("sk-ant-[A-Za-z0-9_-]{20,}", true, "anthropic-key"));
  table.back().ordinary = ordinary_after_prefix<3>;
  table.push_back(make("sk-[A-Za-z0-9_-]{20,}", true, "openai-key"));
  table.back().ordinary = ordinary_after_prefix<3>;
  table.push_back(make("gh[pousr]_[A-Za-z0-9]{20,}", true, "github-token"));
  table.back().ordinary = ordinary_after_prefix<4>;
  table.push_back(make("xox[baprs]-[A-Za-z0-9-]{10,}", true, "slack-token"));
  table.push_back(make("AKIA[A-Z0-9]{16}", true, "aws-key-id"));
  table.push_back(make("AIza[A-Za-z0-9_-]{30,}", true, "google-key"));
  // Forms beyond the first six vendors: fine-grained GitHub tokens and
  // live Stripe secret and restricted keys.
  table.push_back(make("github_pat_[A-Za-z0-9_]{20,}", true, "github-pat"));
  table.back().ordinary = ordinary_after_prefix<11>;
  table.push_back(make("[sr]k_live_[A-Za-z0-9]{16,}", true, "stripe-key"));
  table.back().ordinary = ordinary_after_prefix<8>;
  table.push_back(make("eyJ[A-Za-z0-9_-]{10,}\\.eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}", true, "jwt"));
  // A private-key block up to its end marker; without one (a key pasted
  // cut short), the begin marker and the whole base64 lines (after the
  // headers of an encrypted key) that follow it, or in a JSON string the
  // base64 pieces after each \n.
  table.push_back(
      make("-----BEGIN [A-Z ]*PRIVATE KEY-----(?:(?s:.+?)-----END [A-Z ]*PRIVATE KEY-----|"
           "(?:\\r?\\n(?:Proc-Type|DEK-Info): [^\\r\\n]*)*(?:\\r?\\n)?(?:\\r?\\n[A-Za-z0-9+/=]+\\r?(?m:$))+|"
           "(?:\\\\n[A-Za-z0-9+/=]+)+)",
           true, "pem-block"));
  table.push_back(make("(?i)bearer" + space + "+(" + value + "{16,})", false, "bearer-token", 1));
  table.back().split = split_bearer;
  table.back().ordinary = ordinary_bearer;
  // A name may also hold Markdown-escaped underscores (AWS\_SECRET\_KEY):
  // clipped pages reach the redactor as Markdown, whose converter escapes
  // every underscore. The sign may be Ruby's and PHP's =>.
  table.push_back(
      make("(?i)((?:[A-Z0-9_]|\\\\_)*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)(?:[A-Z0-9_]|\\\\_)*)" +
               sign + "[\"']?(" + value + "{12,})[\"']?",
           false, std::nullopt, 2, 1));
  table.back().split = split_assignment;
  table.back().word_start = true;
  table.back().ordinary = ordinary_plain_assignment;
  // The same assignment with the name quoted too, as JSON and Python
  // dictionaries, Ruby and PHP hashes write it: "api_key": "value",
  // 'token' => 'value'.
  table.push_back(
      make("(?i)[\"']((?:[A-Z0-9_]|\\\\_)*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)(?:[A-Z0-9_]|"
           "\\\\_)*)[\"']" +
               sign + "[\"'](" + value + "{12,})[\"']",
           false, std::nullopt, 2, 1));
  table.back().split = split_quoted_assignment;
  table.back().ordinary = ordinary_quoted_assignment;
  // A password inside a URL: scheme://user:password@host. The password
  // runs to the last at sign before the host, so one of its own is kept
  // inside it.
  table.push_back(make("[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s/?#@:<>\"'\\[\\]\\\\]+:([^\\s/?#<>\"'\\[\\]\\\\]+)@",
                       true, "url-password", 1));
  table.back().split = split_url_password;
  table.back().checked = false;
  table.back().ordinary = sample_url_password;
  return table;
}

// Calls on_secret(begin, end, label) for every non-overlapping match of one
// pattern that yields a secret, left to right.
template <class OnSecret>
void for_each_secret(const Pattern& p, std::string_view text, OnSecret&& on_secret) {
  const re2::StringPiece input(text.data(), text.size());
  re2::StringPiece whole;
  std::size_t pos = 0;
  bool adjoining = false;  // the previous match ended at pos
  while (pos <= text.size()) {
    // Secrets often follow one another directly. A match that starts at pos
    // is the leftmost one, and an anchored search finds it at less cost.
    const bool found = (adjoining && p.regex->Match(input, pos, text.size(), RE2::ANCHOR_START, &whole, 1)) ||
                       p.regex->Match(input, pos, text.size(), RE2::UNANCHORED, &whole, 1);
    if (!found) break;
    adjoining = false;
    GroupSpans g;
    g.begin[0] = static_cast<std::size_t>(whole.data() - text.data());
    g.end[0] = g.begin[0] + whole.size();
    if (p.word_start && !at_word_start(text, g.begin[0])) {
      // No match can start inside this word: every position in it follows
      // a word character (or the backslash of an escaped underscore, which
      // a match may begin with). Always move on by one byte at least.
      pos = std::max(word_run_end(text, g.begin[0]), g.begin[0] + 1);
      continue;
    }
    pos = g.end[0] > g.begin[0] ? g.end[0] : g.end[0] + 1;
    adjoining = pos == g.end[0];
    if (p.split) p.split(text, g);
    const auto group = [&](int i) { return text.substr(g.begin[i], g.end[i] - g.begin[i]); };
    if (p.checked && !plausible_secret(group(p.secret_group))) continue;
    if (p.ordinary) {
      MatchText m{group(0), {}, {}, group(p.secret_group)};
      if (p.label_group != 0) {
        m.name = group(p.label_group);
        m.between = text.substr(g.end[p.label_group], g.begin[p.secret_group] - g.end[p.label_group]);
      }
      if (p.ordinary(m)) continue;
    }
    if (p.label) {
      on_secret(g.begin[p.secret_group], g.end[p.secret_group], *p.label);
    } else {
      std::string label = util::to_upper(group(p.label_group));
      std::erase(label, '\\');  // escaped underscores name the same variable
      on_secret(g.begin[p.secret_group], g.end[p.secret_group], std::move(label));
    }
  }
}

// SHA-256 with the digest fetched once for many texts. Without SHA-256 (no
// libcrypto to load) a secret is still replaced, under the fingerprint
// "0000": the key never passes, and the text around it is kept.
class Sha256 {
 public:
  // The first two bytes of the digest as four lower-case hex digits.
  void fingerprint(std::string_view text, std::string& out) {
    if (!sha_ && !missing_) {
      auto opened = util::Sha256::open();
      if (opened) {
        sha_.emplace(std::move(*opened));
      } else {
        missing_ = true;
      }
    }
    std::expected<util::Sha256Digest, std::string> digest = std::unexpected(std::string("no SHA-256"));
    if (sha_) digest = sha_->digest(text);
    if (!digest) {
      out += "0000";
      return;
    }
    util::append_hex(std::span(*digest).first(2), out);
  }

 private:
  bool missing_ = false;
  // Opened on the first fingerprint: most texts hold no secret.
  std::optional<util::Sha256> sha_;
};

// Fingerprints of the secrets of one text. A text may repeat the same secret
// many times; each distinct short secret is digested once.
class Fingerprints {
 public:
  void append(std::string_view secret, std::string& out) {
    if (secret.size() > kMaxRemembered) {
      // Hashing a long key for the table costs about as much as digesting it.
      sha_.fingerprint(secret, out);
      return;
    }
    auto it = seen_.find(secret);
    if (it == seen_.end()) {
      std::string hex;
      sha_.fingerprint(secret, hex);
      it = seen_.emplace(std::string(secret), std::move(hex)).first;
    }
    out += it->second;
  }

 private:
  static constexpr std::size_t kMaxRemembered = 256;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  Sha256 sha_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> seen_;
};

}  // namespace

const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> table = build_patterns();
  return table;
}

bool plausible_secret(std::string_view value) {
  const std::size_t chars = util::count_code_points(value);
  if (chars < 12) return false;
  if (value.find(' ') != std::string_view::npos) return false;
  const std::string lower = util::to_lower(value);
  for (const char* sample : {"example", "changeme", "your_", "xxxx", "placeholder", "redacted", "<<secret"}) {
    if (lower.find(sample) != std::string::npos) return false;
  }
  bool numeric = false;
  bool alphabetic = false;
  for (std::size_t i = 0; i < value.size() && !(numeric && alphabetic);) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte < 0x80) {
      ++i;
      numeric = numeric || (byte >= '0' && byte <= '9');
      alphabetic = alphabetic || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
      continue;
    }
    const char32_t cp = util::decode_utf8(value, i);
    numeric = numeric || util::is_numeric(cp);
    alphabetic = alphabetic || util::is_alphabetic(cp);
  }
  if (numeric && alphabetic) return true;
  return chars > 23;
}

bool ordinary_run(std::string_view run) {
  if (run.find_first_of("+=") != std::string_view::npos) return false;
  return words_only(run);
}

std::string fingerprint(std::string_view secret) {
  std::string out;
  Sha256().fingerprint(secret, out);
  return out;
}

namespace {

using HitsByPattern = std::vector<std::vector<SecretHit>>;

// The patterns in table order, each over the text as the previous ones
// left it.
std::string redact_in_order(std::string_view text, Fingerprints& fingerprints, HitsByPattern& by_pattern) {
  const auto& table = patterns();
  std::string current(text);
  if (!may_hold_secret(text)) return current;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string out;
    std::size_t pos = 0;
    auto& hits = by_pattern[i];
    const std::size_t before = hits.size();
    for_each_secret(table[i], current, [&](std::size_t begin, std::size_t end, std::string label) {
      if (pos == 0 && out.empty()) out.reserve(current.size());
      out.append(current, pos, begin - pos);
      std::string placeholder = "<<SECRET:";
      placeholder.reserve(placeholder.size() + label.size() + 7);
      placeholder += label;
      placeholder += '#';
      fingerprints.append(std::string_view(current).substr(begin, end - begin), placeholder);
      placeholder += ">>";
      out += placeholder;
      hits.push_back({std::move(label), std::move(placeholder)});
      pos = end;
    });
    if (hits.size() == before) continue;
    out.append(current, pos);
    current.swap(out);
  }
  return current;
}

// The patterns over the shadow of the text. A match may not overlap one of
// an earlier pattern, except that a private-key block takes in whatever
// lies inside it. The accepted matches are replaced in the text at the
// spans they came from.
std::string redact_shadow(std::string text, Fingerprints& fingerprints, HitsByPattern& by_pattern) {
  const Shadow shadow(text);
  if (!shadow.differs() || !may_hold_secret(shadow.text())) return text;
  const auto& table = patterns();
  struct Found {
    std::size_t end;
    std::size_t row;
    std::string label;
  };
  std::map<std::size_t, Found> taken;  // by shadow start
  const std::string& s = shadow.text();
  for (std::size_t row = 0; row < table.size(); ++row) {
    const bool swallows = table[row].label == "pem-block";
    for_each_secret(table[row], s, [&](std::size_t begin, std::size_t end, std::string label) {
      // A placeholder already written is no secret of its own: a value
      // class wide enough to take its mask byte must not hide it again.
      if (!swallows && s.find('\x01', begin) < end) return;
      auto it = taken.lower_bound(begin);
      if (it != taken.begin() && std::prev(it)->second.end > begin) return;  // overlaps an earlier one
      auto last = it;
      while (last != taken.end() && last->first < end) {
        if (!swallows || last->second.end > end) return;
        ++last;
      }
      taken.erase(it, last);
      taken.emplace(begin, Found{end, row, std::move(label)});
    });
  }
  if (taken.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (auto& [begin, found] : taken) {
    const std::size_t from = shadow.original_begin(begin);
    const std::size_t to = shadow.original_end(found.end);
    if (from < pos) continue;  // two matches inside one original character
    out.append(text, pos, from - pos);
    std::string placeholder = "<<SECRET:" + found.label + "#";
    fingerprints.append(std::string_view(s).substr(begin, found.end - begin), placeholder);
    placeholder += ">>";
    out += placeholder;
    by_pattern[found.row].push_back({std::move(found.label), std::move(placeholder)});
    pos = to;
  }
  out.append(text, pos);
  return out;
}

SecretRedactor::Redacted collect(std::string text, HitsByPattern& by_pattern) {
  SecretRedactor::Redacted result;
  result.text = std::move(text);
  std::size_t total = 0;
  for (const auto& hits : by_pattern) total += hits.size();
  result.hits.reserve(total);
  for (auto it = by_pattern.rbegin(); it != by_pattern.rend(); ++it) {
    for (auto& hit : *it) result.hits.push_back(std::move(hit));
  }
  return result;
}

}  // namespace

std::expected<void, std::string> pattern_table_status() {
  static const std::optional<std::string> broken = []() -> std::optional<std::string> {
    for (const Pattern& p : patterns()) {
      if (!p.regex->ok()) return std::string("redaction pattern is a literal");
    }
    return std::nullopt;
  }();
  if (broken) return std::unexpected(*broken);
  return {};
}

namespace {

// What a redactor gives when its table is broken: no text at all, so that
// nothing it could not check is written or shown.
SecretRedactor::Redacted refused() {
  SecretRedactor::Redacted r;
  r.text = "<<SECRET:unchecked#0000>>";
  r.hits.push_back({"unchecked", r.text});
  return r;
}

}  // namespace

SecretRedactor::Redacted SecretRedactor::redact(std::string_view text) const {
  if (!pattern_table_status()) return refused();
  Fingerprints fingerprints;
  HitsByPattern by_pattern(patterns().size());
  std::string out = redact_in_order(text, fingerprints, by_pattern);
  out = redact_shadow(std::move(out), fingerprints, by_pattern);
  return collect(std::move(out), by_pattern);
}

SecretRedactor::Redacted SecretRedactor::redact_literal(std::string_view text) const {
  if (!pattern_table_status()) return refused();
  Fingerprints fingerprints;
  HitsByPattern by_pattern(patterns().size());
  std::string out = redact_in_order(text, fingerprints, by_pattern);
  return collect(std::move(out), by_pattern);
}

}  // namespace secrets
