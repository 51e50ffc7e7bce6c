/*
 * Checks the note text format against literal expected strings: compose_note's exact output and
 * quoting choices, split_frontmatter's reading of header blocks, lists, keys and body trimming,
 * unquote's rules, and the Folder helpers that map type words, relative paths and folder
 * directories to one another. Compose and split are also checked as a pair, so a quoted value must
 * come back as it went in.
 */
#include "notefile/note_format.h"

#include <gtest/gtest.h>

#include <string>

#include "notefile/folder.h"

namespace {

using notefile::Folder;

TEST(ComposeNote, WritesHeaderBlankLineAndBodyWithoutFinalLineFeed) {
  const notefile::Fields fields = {{"type", "raw"}, {"title", "My note"}, {"tags", ""}};
  // The "tags" field has an empty value, so it gets no line. The body follows the blank line with
  // no final line feed. With no fields and an empty body, only the two rules and the blank line
  // remain.
  EXPECT_EQ(notefile::compose_note(fields, "Hello"), "---\ntype: raw\ntitle: My note\n---\n\nHello");
  EXPECT_EQ(notefile::compose_note({}, ""), "---\n---\n\n");
}

TEST(ComposeNote, QuotesOnlyWhereTheRuleSays) {
  struct Case {
    std::string value;
    std::string line;
  };
  // Each case pairs a value with the one header line expected for it. A colon followed by a space,
  // a leading bracket, leading or trailing space and a leading quote all force double quotes.
  // Inner quotes alone do not, and neither does a colon with no space after it. A value ending in
  // a colon gets single quotes. Inside double quotes, backslashes and quotes are escaped.
  const Case cases[] = {
      {"Ratio: 2", "k: \"Ratio: 2\""},
      {"say \"hi\" now", "k: say \"hi\" now"},
      {"\"quoted\" start", "k: \"\\\"quoted\\\" start\""},
      {"[not a list]", "k: \"[not a list]\""},
      {" lead", "k: \" lead\""},
      {"trail ", "k: \"trail \""},
      {"a:b", "k: a:b"},
      {"ends with colon:", "k: 'ends with colon:'"},
      {"# - 'x'\tz", "k: \"# - 'x'\tz\""},
      {"back\\slash: \"q\"", "k: \"back\\\\slash: \\\"q\\\"\""},
  };
  for (const auto& c : cases) {
    const std::string note = notefile::compose_note({{"k", c.value}}, "");
    // Streaming the value names the failing case in the test output.
    EXPECT_EQ(note, "---\n" + c.line + "\n---\n\n") << c.value;
  }
}

TEST(ComposeNote, QuotedValuesReadBackUnchanged) {
  // Values that compose_note has to quote must survive the trip through split_frontmatter
  // unchanged, including the spaces around " padded ".
  for (const std::string value : {"\"quoted\" start", "Ratio: 2", "[x, y]", " padded ", "a \"b\" c"}) {
    const auto fm = notefile::split_frontmatter(notefile::compose_note({{"title", value}}, "body"));
    EXPECT_EQ(fm.header.at("title"), value);
    EXPECT_EQ(fm.body, "body");
  }
}

TEST(SplitFrontmatter, WithoutACompleteHeaderAllIsBody) {
  // These texts are a header not at the very start, a header with no closing rule, an empty text,
  // a lone rule and a header after a blank line. None is a complete header block, so each comes
  // back whole as body.
  for (const std::string text :
       {"intro\n---\nk: v\n---\nbody", "---\nk: v\nbody\n", "", "---", "\n---\nk: v\n---\n"}) {
    const auto fm = notefile::split_frontmatter(text);
    EXPECT_TRUE(fm.header.empty()) << text;
    EXPECT_EQ(fm.body, text);
  }
}

TEST(SplitFrontmatter, ReadsBlockAndInlineListsJoined) {
  // "Tags" is lowercased. Its block items are joined, skipping the blank line and the comment
  // between them, and the quoted item loses its quotes. An inline list with mixed quotes and a
  // trailing comma reads the same. An empty inline list gives an empty string.
  const auto block = notefile::split_frontmatter("---\nTags:\n- a\n\n# comment\n- \"b\"\n---\nbody");
  EXPECT_EQ(block.header, (std::map<std::string, std::string>{{"tags", "a, b"}}));
  const auto inline_list = notefile::split_frontmatter("---\ntags: ['a', \"b\", ]\n---\n");
  EXPECT_EQ(inline_list.header.at("tags"), "a, b");
  const auto empty_list = notefile::split_frontmatter("---\ntags: []\n---\n");
  EXPECT_EQ(empty_list.header.at("tags"), "");
}

TEST(SplitFrontmatter, DashWithoutSpaceEndsAPendingList) {
  // "-b" has no space after the dash, so it ends the list instead of adding an item, and "title"
  // is still read. A key followed only by "-x" is stored with an empty value.
  const auto with_items = notefile::split_frontmatter("---\ntags:\n- a\n-b\ntitle: T\n---\n");
  EXPECT_EQ(with_items.header, (std::map<std::string, std::string>{{"tags", "a"}, {"title", "T"}}));
  const auto no_items = notefile::split_frontmatter("---\ntags:\n-x\n---\n");
  EXPECT_EQ(no_items.header, (std::map<std::string, std::string>{{"tags", ""}}));
  // A list key still pending at the closing marker is stored too.
  const auto trailing = notefile::split_frontmatter("---\naliases:\n---\n");
  EXPECT_EQ(trailing.header, (std::map<std::string, std::string>{{"aliases", ""}}));
}

TEST(SplitFrontmatter, KeysAreLowercasedAndTheLastOccurrenceWins) {
  // CRLF endings are accepted. The line without a colon is skipped. "ÉTAT : x: y " splits at its
  // first colon, with key and value trimmed and the non-ASCII key lowercased. The second "title"
  // replaces the first.
  const auto fm = notefile::split_frontmatter(
      "---\r\nTitle: One\r\nno colon here\r\nÉTAT : x: y \r\ntitle: Two\r\n---\r\nbody");
  EXPECT_EQ(fm.header, (std::map<std::string, std::string>{{"title", "Two"}, {"état", "x: y"}}));
  EXPECT_EQ(fm.body, "body");
}

TEST(SplitFrontmatter, BodyLosesSurroundingLineBreaksOnly) {
  // Only line breaks are stripped from the ends of the body. The leading spaces, the tab and the
  // trailing space on the last text line stay.
  const auto fm = notefile::split_frontmatter("---\nk: v\n---\n\n\n  body\n\tline \n\n\n");
  EXPECT_EQ(fm.body, "  body\n\tline ");
  // Markers are recognised after trimming; "----" is not a marker.
  const auto padded = notefile::split_frontmatter("  ---  \nk: v\n----\n--- \r\n\r\nx\r\n");
  EXPECT_EQ(padded.header.at("k"), "v");
  EXPECT_EQ(padded.body, "x");
}

TEST(Unquote, RemovesOnePairAndUnescapesQuotes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Only one matching pair is removed. A lone or mismatched quote is left as is. Escaped quotes
  // are unescaped inside a removed pair, even a single-quoted one. "\n" stays literal. Escaped
  // quotes without a surrounding pair stay escaped.
  const Case cases[] = {
      {"\"a\"", "a"},
      {"'a'", "a"},
      {"\"\"", ""},
      {"\"", "\""},
      {"'", "'"},
      {"\"a'", "\"a'"},
      {"a", "a"},
      {"\"\"a\"\"", "\"a\""},
      {"'say \\\"x\\\"'", "say \"x\""},
      {"\"a\\nb\"", "a\\nb"},
      {"\\\"x\\\"", "\\\"x\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(notefile::unquote(c.in), c.out) << c.in;
}

TEST(Folder, ParseTrimsAndIgnoresAsciiCase) {
  // Trimming covers non-ASCII spaces as well as ASCII blanks, and ASCII letters match in any case.
  EXPECT_EQ(notefile::parse_folder("  Concept \t"), Folder::Concept);
  EXPECT_EQ(notefile::parse_folder("\u3000CONCEPT\u00a0"), Folder::Concept);
  EXPECT_EQ(notefile::parse_folder("inbox"), Folder::Inbox);
  // Near misses are rejected: a plural, an unknown word, an empty string, the directory spelling
  // "+Inbox", two words, and a non-ASCII capital that is not folded.
  for (const char* bad : {"concepts", "wiki", "", "+Inbox", "raw raw", "\u0130nbox"}) {
    EXPECT_EQ(notefile::parse_folder(bad), std::nullopt) << bad;
  }
}

TEST(Folder, WordsAndDirectoriesRoundTrip) {
  // Each folder's type word parses back to it, and a file directly inside its directory maps back
  // to it.
  for (const Folder f : notefile::kFolders) {
    EXPECT_EQ(notefile::parse_folder(notefile::type_word(f)), f);
    EXPECT_EQ(notefile::folder_from_relative_path(std::string(notefile::folder_dir(f)) + "/n.md"), f);
  }
  // A directory may be two levels deep, or spelt differently from the type word.
  EXPECT_EQ(notefile::folder_dir(Folder::Summary), "Wiki/Summaries");
  EXPECT_EQ(notefile::folder_dir(Folder::Inbox), "+Inbox");
}

TEST(Folder, FromRelativePathNeedsAnExactDirectoryPrefix) {
  EXPECT_EQ(notefile::folder_from_relative_path("Wiki/Concepts/x.md"), Folder::Concept);
  EXPECT_EQ(notefile::folder_from_relative_path("Raw/sub/deep.md"), Folder::Raw);
  // Each path is rejected: a prefix in the wrong case, the bare directory with no file, no
  // directory, a prefix with no slash boundary, a parent of a folder directory, and an absolute
  // path.
  for (const char* path :
       {"Wiki/concepts/x.md", "Wiki/Concepts", "x.md", "Rawx/y.md", "Wiki/x.md", "/Raw/x.md"}) {
    EXPECT_EQ(notefile::folder_from_relative_path(path), std::nullopt) << path;
  }
}

}  // namespace
