// Reading other tools' note files: encodings, header fields, inline tags
// and creation stamps.
#include "vault/import_text.h"

#include <gtest/gtest.h>

#include "vault/import_dates.h"

namespace {

// Each case gives the input bytes, the expected text, and the encoding or part of the refusal
// message. An empty expected text marks a refusal, matched with find so only a fragment of the
// message needs to appear.
TEST(DecodeNoteBytes, DecodesWhatItCanNameAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    std::string text;  // empty: refused
    std::string encoding_or_reason;
  };
  // The UTF-16BE case holds 0x0068 and then the pair D83D DE00, which should decode to U+1F600 as
  // four UTF-8 bytes. The last case ends on a high surrogate with no unit after it.
  const std::vector<Case> cases = {
      {"plain é", "plain é", "utf-8"},
      {"\xEF\xBB\xBF"
       "bom",
       "bom", "utf-8"},
      {std::string("\xFF\xFE"
                   "h\0\xE9\0",
                   6),
       "hé", "utf-16le"},
      {std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00", 8), "h\xF0\x9F\x98\x80", "utf-16be"},
      {"---\nencoding: windows-1252\n---\n\x93q\x94 caf\xe9", "---\nencoding: windows-1252\n---\n“q” café",
       "windows-1252"},
      {"---\ncharset: shift_jis\n---\n\x82\xa0", "", "declared encoding \"shift_jis\" is not supported"},
      {"caf\xe9", "", "not UTF-8"},
      {std::string("a\0b", 3), "", "NUL"},
      {std::string("\xFF\xFE\x3D\xD8", 4), "", "surrogate"},
  };
  for (const auto& c : cases) {
    const auto d = vault::decode_note_bytes(c.bytes);
    if (c.text.empty()) {
      // ASSERT ends the test at the first wrong outcome, so the wrong alternative of `d` is never
      // read below.
      ASSERT_FALSE(d.has_value()) << c.bytes;
      EXPECT_NE(d.error().find(c.encoding_or_reason), std::string::npos) << d.error();
    } else {
      // The streamed message, and so d.error(), is evaluated only when the assertion fails, which
      // is when `d` holds an error.
      ASSERT_TRUE(d.has_value()) << c.bytes << ": " << d.error();
      EXPECT_EQ(d->text, c.text);
      EXPECT_EQ(d->encoding, c.encoding_or_reason);
    }
  }
}

// config's indented lines fold into braces, so its inner title never stands in for the top-level
// title written later. The dash items under tags come back joined as "a, b".
TEST(ReadForeignHeader, KeepsTopLevelFieldsInOrderAndFoldsNestedMaps) {
  const auto h = vault::read_foreign_header(
      "---\nId: x1\nconfig:\n  title: not the title\n  deep: 1\ntags:\n  - a\n  - \"b\"\ntitle: Real\n---\n\n"
      "Body\n");
  EXPECT_TRUE(h.has_header);
  EXPECT_EQ(
      h.fields,
      (notefile::Fields{
          {"id", "x1"}, {"config", "{title: not the title, deep: 1}"}, {"tags", "a, b"}, {"title", "Real"}}));
  EXPECT_EQ(h.body, "Body\n") << "the body's end stays as written";
  // A first line that is not '---' means there is no header, even if a dashed block follows.
  const auto none = vault::read_foreign_header("# Just a body\n---\nx: y\n---\n");
  EXPECT_FALSE(none.has_header);
  EXPECT_TRUE(none.fields.empty());
}

// The entries as written put back together give the header's lines
// exactly; each entry holds its own value's lines.
TEST(ReadForeignHeader, KeepsEveryEntryAsWritten) {
  const std::string lines =
      "# made by hand\n"
      "dateModified: 2024-01-02 10:00\n"
      "tags:\n"
      "- a\n"
      "\n"
      "# second\n"
      "- \"b\"\n"
      "Meta:\n"
      "  title: nested\r\n"
      "aliases: [x, y]  # flow\n"
      "note: |\n"
      "  line one\n"
      "\n"
      "  line two\n"
      "empty:\n"
      "\n";
  const auto h = vault::read_foreign_header("---\n" + lines + "---\nBody");
  std::string joined = h.raw_before;
  for (const auto& e : h.raw) joined += e.text;
  // The pieces rejoin to the exact lines, keeping the '\r' that the line split leaves in place and
  // the final blank line held pending until the end.
  EXPECT_EQ(joined, lines);
  EXPECT_EQ(h.raw_before, "") << "a comment goes with the entry after it";
  struct Want {
    std::string key;
    std::string text;
    bool list;
    bool one_line;
  };
  // The opening comment joins dateModified, and the blank and comment lines inside the tags list
  // stay with tags. Note's blank line moves with the indented line after it. Flow and block lists
  // are both marked as lists.
  const std::vector<Want> want = {
      {"datemodified", "# made by hand\ndateModified: 2024-01-02 10:00\n", false, true},
      {"tags", "tags:\n- a\n\n# second\n- \"b\"\n", true, false},
      {"meta", "Meta:\n  title: nested\r\n", false, false},
      {"aliases", "aliases: [x, y]  # flow\n", true, true},
      {"note", "note: |\n  line one\n\n  line two\n", false, false},
      {"empty", "empty:\n\n", false, true},
  };
  ASSERT_EQ(h.raw.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_EQ(h.raw[i].key, want[i].key);
    EXPECT_EQ(h.raw[i].text, want[i].text);
    EXPECT_EQ(h.raw[i].list, want[i].list);
    EXPECT_EQ(h.raw[i].one_line, want[i].one_line);
    // The span from key_at to colon has the key's length, so the offsets find the key as written,
    // whatever its case.
    EXPECT_EQ(h.raw[i].text.substr(h.raw[i].key_at, h.raw[i].colon - h.raw[i].key_at).size(),
              h.raw[i].key.size());
  }
}

// A digits-only tag, a heading's sign followed by a space, a sign inside a URL, inline code and
// fenced code give no tag, and a repeated tag appears once.
TEST(InlineTags, FindsTagsOutsideCode) {
  const std::string body =
      "#start of line, mid #two/sub and #two/sub again\n"
      "# Heading\n"
      "issue #42, url http://x.org/#frag, `#code` and #ünï-code\n"
      "```\n#fenced\n```\n";
  EXPECT_EQ(vault::inline_tags(body), (std::vector<std::string>{"start", "two/sub", "ünï-code"}));
}

TEST(ParseCreatedStamp, ReadsIsoEpochSecondsAndMilliseconds) {
  // A 13-digit stamp is read as milliseconds with the fraction dropped, a date alone is midnight
  // UTC, and outer spaces are ignored. A twenty-digit number and month 13 are refused.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"2024-05-01T10:00:00Z", 1714557600},
      {"2024-05-01T10:00:00", 1714557600},
      {"2024-05-01 10:00", 1714557600},
      {"2024-05-01", 1714521600},
      {"1714557600", 1714557600},
      {"1714557600123", 1714557600},
      {" 1600000000000 ", 1600000000},
      {"yesterday", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"2024-13-01T10:00", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(vault::parse_created_stamp(text), expected) << text;
  EXPECT_EQ(vault::iso_utc(1714557600), "2024-05-01T10:00:00Z");
  EXPECT_EQ(vault::iso_utc(0), "1970-01-01T00:00:00Z");
}

}  // namespace
