/*
 * These tests check the unicode helpers and neighbouring utilities: trimming by White_Space, full
 * lower-casing, numeric and alphabetic properties, NFD, UTF-8 validity and the two replacement
 * rules. They also cover quoting of invisible characters, compact JSON output and the depth bound
 * on untrusted JSON, and the system error text from file reads.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

#include "util/fs.h"
#include "util/json.h"
#include "util/quote.h"

namespace {

TEST(Unicode, TrimUsesTheWhiteSpaceProperty) {
  EXPECT_EQ(util::trim("\u3000\u00a0 a b\t\n\u2029"), "a b");
  EXPECT_EQ(util::trim("\u200b a"), "\u200b a");  // zero-width space is not White_Space
  EXPECT_EQ(util::trim(""), "");
  // An invalid byte is not whitespace: only the spaces around it go.
  EXPECT_EQ(util::trim(" \xff "), "\xff");
}

TEST(Unicode, FullLowerCasing) {
  // The last sigma lowers to the final form ς and the others to σ.
  EXPECT_EQ(util::to_lower("ΟΔΟΣ"), "οδος");  // final sigma
  EXPECT_EQ(util::to_lower("İ"), "i\u0307");
  EXPECT_EQ(util::to_lower("ABC"), "abc");
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(util::is_numeric(U'½'));
  EXPECT_TRUE(util::is_numeric(U'²'));
  EXPECT_TRUE(util::is_numeric(U'Ⅻ'));
  EXPECT_TRUE(util::is_alphabetic(U'日'));
  EXPECT_FALSE(util::is_alphanumeric(U'!'));
  EXPECT_EQ(util::nfd("é"), "e\u0301");
}

TEST(Unicode, Utf8Validity) {
  EXPECT_TRUE(util::valid_utf8("plain \u00e9 \U0001F600 \uFFFD"));
  // These are an invalid lead byte, an overlong form, a surrogate, a truncated sequence and a
  // value past the last code point.
  for (std::string bad : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(util::valid_utf8(bad));
  }
  // Without a rule argument, to_valid_utf8 uses each_byte.
  EXPECT_EQ(util::to_valid_utf8("a\xffz\xe2\x82"), "a\uFFFDz\uFFFD\uFFFD");
  // The two replacement rules differ only on truncated sequences.
  using enum util::Utf8Replacement;
  const struct {
    std::string in, each, maximal;
  } cases[] = {
      {"a\xffz\xe2\x82", "a\uFFFDz\uFFFD\uFFFD", "a\uFFFDz\uFFFD"},
      {"\xf0\x9f\x98!", "\uFFFD\uFFFD\uFFFD!", "\uFFFD!"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xc0\xaf\uFFFD", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},  // overlong, then a real U+FFFD
      {"ok \u00e9", "ok \u00e9", "ok \u00e9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::to_valid_utf8(c.in, each_byte), c.each) << c.in;
    EXPECT_EQ(util::to_valid_utf8(c.in, maximal_subpart), c.maximal) << c.in;
  }
  // Four code points of one, two, three and four bytes.
  EXPECT_EQ(util::count_code_points("aé日\U0001F600"), 4u);
  // The prefix ends after é, so its two bytes stay whole.
  EXPECT_EQ(util::take_code_points("aé日", 2), "aé");
}

TEST(Quote, EscapesInvisibleCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain text", "\"plain text\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {std::string("\n\r\t\0", 4), "\"\\n\\r\\t\\0\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"\u00a0\u2028\u2029\u200b\ue000", "\"\\u{a0}\\u{2028}\\u{2029}\\u{200b}\\u{e000}\""},
      {"日本 é", "\"日本 é\""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::quoted(c.in), c.out);
}

TEST(Json, CompactOrderedWithFloatForms) {
  util::Json j = util::Json::object();
  j["z"] = 0.0;
  j["a"] = 0.85;
  j["t"] = 1714557600.5;
  j["big"] = 1e300;
  j["nan"] = std::nan("");
  j["i"] = 3;
  j["s"] = "a/é\n";
  // Keys keep insertion order, a whole double keeps ".0", a large one uses an exponent, NaN
  // becomes null, and "/" and é stay unescaped.
  EXPECT_EQ(util::dump(j),
            "{\"z\":0.0,\"a\":0.85,\"t\":1714557600.5,\"big\":1e+300,\"nan\":null,\"i\":3,\"s\":\"a/é\\n\"}");
  // Invalid UTF-8 in a string is written as U+FFFD.
  EXPECT_EQ(util::dump(util::Json("bad\xff")), "\"bad\uFFFD\"");
}

TEST(Fs, ReadsTextAndReportsSystemErrors) {
  auto missing = util::read_file_text("/nonexistent/quelm/file");
  ASSERT_FALSE(missing);
  // The errors are the system's message texts, so they depend on the platform's wording.
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto dir = util::read_file_text("/");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "Is a directory");
}

}  // namespace

namespace {

TEST(Json, UntrustedNestingIsBounded) {
  // Brackets inside a string do not count as nesting.
  EXPECT_EQ(util::parse_untrusted("{\"a\":[1,{\"b\":\"[[[[\"}]}")["a"][1]["b"], "[[[[");
  std::string deep = "{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + ",\"b\":1}";
  // Nesting 20000 deep is discarded like malformed input, while 200 deep still parses.
  EXPECT_TRUE(util::parse_untrusted(deep).is_discarded());
  EXPECT_TRUE(util::parse_untrusted("{not json").is_discarded());
  EXPECT_FALSE(util::parse_untrusted(std::string(200, '[') + std::string(200, ']')).is_discarded());
}

}  // namespace
