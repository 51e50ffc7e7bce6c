#include "secrets/prefilter.h"

#include <re2/set.h>

#include <memory>

#include "secrets/redact.h"
#include "util/unicode.h"

namespace secrets {

namespace {

RE2::Options set_options(RE2::Options::Encoding encoding) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(encoding);
  options.set_dot_nl(false);
  options.set_max_mem(std::int64_t{256} << 20);
  return options;
}

// A set of the table's expressions, those compiled in `only` when given,
// else all of them; nothing when it cannot be built.
std::unique_ptr<RE2::Set> build_set(RE2::Options::Encoding encoding,
                                    std::optional<RE2::Options::Encoding> only) {
  auto set = std::make_unique<RE2::Set>(set_options(encoding), RE2::UNANCHORED);
  for (const Pattern& p : patterns()) {
    if (only && p.regex->options().encoding() != *only) continue;
    if (set->Add(p.regex->pattern(), nullptr) < 0) return nullptr;
  }
  if (!set->Compile()) return nullptr;
  return set;
}

// The rows compiled for Latin-1 match bytes; the others code points. On
// valid UTF-8 the byte rows find a match exactly when they would as UTF-8
// expressions too: each starts and ends at an ASCII character, and what
// lies between (`.`, a class of what is not some ASCII characters) takes a
// whole UTF-8 character as readily as each of its bytes. So one set of
// every row, read as UTF-8, serves valid text in one pass; other text goes
// through a set for each encoding.
struct PatternSets {
  std::unique_ptr<RE2::Set> all = build_set(RE2::Options::EncodingUTF8, std::nullopt);
  std::unique_ptr<RE2::Set> bytes = build_set(RE2::Options::EncodingLatin1, RE2::Options::EncodingLatin1);
  std::unique_ptr<RE2::Set> text = build_set(RE2::Options::EncodingUTF8, RE2::Options::EncodingUTF8);
};

// Whether the set matches somewhere; true too when it cannot tell.
bool matches(const RE2::Set* set, std::string_view text) {
  if (!set) return true;
  RE2::Set::ErrorInfo error{RE2::Set::kNoError};
  if (set->Match(re2::StringPiece(text.data(), text.size()), nullptr, &error)) return true;
  return error.kind != RE2::Set::kNoError;  // the search gave up
}

}  // namespace

bool may_hold_secret(std::string_view text) {
  static const PatternSets sets;
  if (util::valid_utf8(text)) return matches(sets.all.get(), text);
  return matches(sets.bytes.get(), text) || matches(sets.text.get(), text);
}

}  // namespace secrets
