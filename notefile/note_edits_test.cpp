/*
 * Exercises the note_edits functions on small literal notes and compares whole output strings.
 * Body edits are checked to leave the header block byte for byte, section replacement to stop at
 * the next heading of the same or higher level and to ignore fenced lines, and field edits to
 * rewrite, add or drop header lines. Each table-driven test runs its cases in a loop and tags a
 * failure with the case's description.
 */
#include "notefile/note_edits.h"

#include <gtest/gtest.h>

namespace {

using notefile::FieldChange;

// A note with a list field whose two items sit on indented lines under "tags:", then a blank line
// and a one-line body; most body and field cases start from it.
const std::string kNote = "---\ntitle: T\ntags:\n  - a\n  - b\nstatus: draft\n---\n\nIntro line.\n";

TEST(NoteEdits, BodyChangesKeepTheHeaderByteForByte) {
  struct Case {
    const char* what;
    std::string text;
    std::string got;
    std::string expected;
  };
  const std::string head = "---\ntitle: T\ntags:\n  - a\n  - b\nstatus: draft\n---\n\n";
  // Appended text loses its extra trailing line feeds; a header with an empty body gets one blank
  // line before the added text; without a header the whole text counts as body.
  const Case cases[] = {
      {"replace", kNote, notefile::with_body(kNote, "New body."), head + "New body.\n"},
      {"append", kNote, notefile::with_appended(kNote, "More.\n\n\n"), head + "Intro line.\n\nMore.\n"},
      {"prepend", kNote, notefile::with_prepended(kNote, "First."), head + "First.\n\nIntro line.\n"},
      {"append to an empty body", "---\ntitle: T\n---\n",
       notefile::with_appended("---\ntitle: T\n---\n", "x"), "---\ntitle: T\n---\n\nx\n"},
      {"no header block", "plain\n", notefile::with_appended("plain\n", "x"), "plain\n\nx\n"},
      {"prepend without header", "plain\n", notefile::with_prepended("plain\n", "x"), "x\n\nplain\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(NoteEdits, SectionUnderAHeadingIsReplacedUpToTheNextOfItsLevel) {
  // The fenced "## Plan" is not a heading, so "Plan" matches once; its section takes in "###
  // Detail" and the fence and stops at "## Done ##", another level-2 heading.
  const std::string text =
      "---\ntitle: T\n---\n\n# Top\n\nintro\n\n## Plan\n\nold plan\n\n### Detail\n\nold detail\n\n"
      "```\n## Plan\n```\n\n## Done ##\n\nkept\n";
  auto got = notefile::with_section(text, "Plan", "new plan");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "---\ntitle: T\n---\n\n# Top\n\nintro\n\n## Plan\n\nnew plan\n\n## Done ##\n\nkept\n");
  // The last section runs to the end; a closing #s sequence is not part of the text.
  got = notefile::with_section(text, "## Done", "all of it\n");
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->ends_with("## Done ##\n\nall of it\n")) << *got;
  // A heading that is a note's last line, without a line feed.
  got = notefile::with_section("# A\n\nx\n## B", "B", "y");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "# A\n\nx\n## B\n\ny\n");
}

TEST(NoteEdits, SectionRefusesAMissingOrAmbiguousHeading) {
  const std::string text = "# A\n\n## Notes\n\nx\n\n# B\n\n## Notes\n\ny\n\n### Notes\n\nz\n";
  // "Notes" matches three headings, "## Notes" the two of level 2 and "Nope" none; each is
  // refused.
  for (const char* heading : {"Nope", "Notes", "## Notes"}) {
    EXPECT_FALSE(notefile::with_section(text, heading, "new")) << heading;
  }
  // A level names the one heading of that level; a fenced line is never one.
  auto got = notefile::with_section(text, "### Notes", "new");
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->ends_with("### Notes\n\nnew\n")) << *got;
  // The only heading-like line sits inside a fence, so nothing answers.
  EXPECT_FALSE(notefile::with_section("```\n# Fenced\n```\n", "Fenced", "x"));
}

TEST(NoteEdits, FieldsAreSetInPlaceAddedOrRemovedWithTheirLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<FieldChange> changes;
    std::string expected;
  };
  // The caller's key spelling replaces the header's ("Tags"); set values may come back quoted, as
  // '9' and '2026-03-01' show; a later duplicate line is dropped; a "#" comment line belongs to no
  // field and stays.
  const Case cases[] = {
      {"set in place, list lines dropped",
       kNote,
       {{"Tags", "x, y"}},
       "---\ntitle: T\nTags: x, y\nstatus: draft\n---\n\nIntro line.\n"},
      {"remove a list field",
       kNote,
       {{"tags", std::nullopt}},
       "---\ntitle: T\nstatus: draft\n---\n\nIntro line.\n"},
      {"added before the closing rule, a date kept a string",
       kNote,
       {{"due", "2026-03-01"}},
       "---\ntitle: T\ntags:\n  - a\n  - b\nstatus: draft\ndue: '2026-03-01'\n---\n\nIntro line.\n"},
      {"a value YAML would misread is quoted",
       "---\ntitle: T\n---\n\nb\n",
       {{"title", "a: b"}},
       "---\ntitle: \"a: b\"\n---\n\nb\n"},
      {"duplicates go, the first takes the value",
       "---\nk: 1\nx: 2\nk: 3\n---\n\nb\n",
       {{"k", "9"}},
       "---\nk: '9'\nx: 2\n---\n\nb\n"},
      {"a header block is made",
       "just text\n",
       {{"status", "done"}},
       "---\nstatus: done\n---\n\njust text\n"},
      {"removing from no header changes nothing", "just text\n", {{"status", std::nullopt}}, "just text\n"},
      {"comments stay", "---\n# note\nk: 1\n---\nb\n", {{"k", std::nullopt}}, "---\n# note\n---\nb\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(notefile::with_fields(c.text, c.changes), c.expected) << c.what;
}

}  // namespace
