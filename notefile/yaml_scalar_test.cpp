/*
 * Checks that a note composed with one `title` header reads back as the same string, both through
 * this program's own frontmatter reader and, when python3 can import PyYAML, through
 * `yaml.safe_load` in a child process. Four value sets drive the round trips: values plain YAML
 * would misread, values left plain, values this program always quoted, and quoted values holding
 * backslashes, control characters and non-ASCII text. `header_line` cuts the single header line
 * out of a composed note, so tests can compare the exact form that was written. The remaining
 * tests feed hand-written headers to `split_frontmatter`: older quoted lines, other tools' single-
 * and double-quoted strings, and block scalars.
 */
#include "notefile/yaml_scalar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "notefile/note_format.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;

// Values that plain YAML would read as something else, or reject.
const std::vector<std::string> kMisreadAsPlain = {"#hashtag title",
                                                  "C# tips #2",
                                                  "yes",
                                                  "No",
                                                  "on",
                                                  "OFF",
                                                  "y",
                                                  "true",
                                                  "False",
                                                  "null",
                                                  "~",
                                                  "NULL",
                                                  "2024-05-01",
                                                  "2024-05-01 10:00:00",
                                                  "2001-12-14t21:59:43.10-05:00",
                                                  "*starred*",
                                                  "@alice",
                                                  "`code`",
                                                  "& more",
                                                  "- dash",
                                                  "-",
                                                  "? why",
                                                  "ends with colon:",
                                                  "|pipe",
                                                  ">folded",
                                                  "%YAML",
                                                  "{braces}",
                                                  "!tag",
                                                  "'single' start",
                                                  "a, {b}",
                                                  "12",
                                                  "-3",
                                                  "+7",
                                                  "1_000",
                                                  "0x1F",
                                                  "0o17",
                                                  "0b101",
                                                  "017",
                                                  "1:20",
                                                  "3.14",
                                                  ".5",
                                                  "1e3",
                                                  "-.inf",
                                                  ".NaN",
                                                  "6.8523015e+5",
                                                  "<<",
                                                  "=",
                                                  "tab\tthen #hash",
                                                  "key:\tvalue",
                                                  "trailing\t",
                                                  "\tleading",
                                                  "\u00a0nbsp",
                                                  "nbsp\u00a0",
                                                  "bell\x07",
                                                  "del\x7f",
                                                  "line\u2028sep",
                                                  "it's #1",
                                                  "back\\slash #1",
                                                  "#it's a\\b",
                                                  "#say \\\"x\\\"",
                                                  "@a\\\"b",
                                                  "'it''s'",
                                                  "a # b:c#d",
                                                  "tab\tinside",
                                                  "#\"quoted\"",
                                                  "yes\\no",
                                                  "@\u00e9t\u00e9",
                                                  ":",
                                                  "?",
                                                  "1.0",
                                                  "-0"};

// Values every reader already reads as written: left plain.
const std::vector<std::string> kPlain = {"My note",
                                         "a:b",
                                         "C++",
                                         "don't",
                                         "-dash",
                                         "?why",
                                         ":colon",
                                         "http://x.y/z?a=b#c",
                                         "Q&A",
                                         "50% off",
                                         "say \"hi\" now",
                                         "2024-05",
                                         "v1.2.3",
                                         "1 2",
                                         "yes please",
                                         "Nullable",
                                         "a, b",
                                         "\u00e9t\u00e9",
                                         "back\\slash",
                                         "it's"};

// Values the program has always quoted, in the form it has always used.
const std::vector<std::string> kOldQuoted = {"Ratio: 2",         " lead",        "trail ",
                                             "\"quoted\" start", "[not a list]", "a \"b\": c"};

// Values of the shapes the program has always double-quoted, holding
// backslashes, quotes, control characters and non-ASCII text: written with
// YAML's escapes, so that no reader turns \u0041 into A or \n into a line
// break.
const std::vector<std::string> kEscapedQuoted = {
    "token: \\u0041KIAZ7Q4XK2MP8VL3NR5",
    "Path: C:\\new\\table",
    "C:\\dir: x",
    "\"quoted\" and \\\"escaped\\\": x",
    " lead \\x41 and \\\\ two",
    "[\\U0001F600]",
    "ctrl: a\x01"
    "b\x7F\x1B",
    std::string("nul: a\0b", 9),
    "tab:\there ",
    "non-ASCII: caf\u00e9 \u2014 \u65e5\u672c\u8a9e \xC2\x85 NEL \u2028 LS",
};

// Composes a note with `title` as its only field and "body" as its body. The line that field was
// written on is returned; with a single field that line is everything between the opening
// delimiter line and the closing "\n---\n". Example: "Ratio: 2" gives `title: "Ratio: 2"`.
std::string header_line(const std::string& value) {
  const std::string note = notefile::compose_note({{"title", value}}, "body");
  // The first line feed ends the opening "---" line, so the header starts one byte after it;
  // `substr` then takes the bytes up to the closing delimiter.
  const std::size_t start = note.find('\n') + 1;
  return note.substr(start, note.find("\n---\n") - start);
}

// `system` returns 0 only when python3 runs and `import yaml` succeeds. All output is discarded,
// so the only signal is the exit status.
bool have_pyyaml() { return std::system("python3 -c 'import yaml' >/dev/null 2>&1") == 0; }

// Runs PyYAML over each composed note and returns the lines it prints for
// values that do not read back as the same string.
std::string pyyaml_mismatches(const std::vector<std::string>& values) {
  // The directory name carries the process id, so test runs in parallel do not share files;
  // `remove_all` at the end deletes it.
  const fs::path dir = fs::temp_directory_path() / ("quelm-yaml-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Each case pairs the expected value with the full composed note. Both travel as JSON, so the
  // script sees the exact bytes, NUL and control characters included, without any shell quoting.
  util::Json cases = util::Json::array();
  for (const auto& v : values) {
    cases.push_back({{"value", v}, {"note", notefile::compose_note({{"title", v}}, "body")}});
  }
  std::ofstream(dir / "cases.json") << util::dump(cases);
  // The script takes the text between the opening "---\n" and the first "\n---\n" and loads it
  // with `safe_load`. It prints one line for each value that does not come back as that exact
  // string, and that includes load errors and non-string results such as booleans, numbers or
  // dates.
  std::ofstream(dir / "check.py") << R"(
import json, sys, yaml
for case in json.load(open(sys.argv[1], encoding='utf-8')):
    block = case['note'].split('\n---\n')[0][len('---\n'):]
    try:
        got = yaml.safe_load(block)['title']
    except Exception as e:
        got = 'error: %s' % type(e).__name__
    if got != case['value'] or not isinstance(got, str):
        print('%r read as %r' % (case['value'], got))
)";
  // Everything the script prints is collected, and any non-empty result fails the calling test.
  const std::string cmd = "python3 " + (dir / "check.py").string() + " " + (dir / "cases.json").string();
  std::string output;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    // A nonzero status from `pclose`, such as a crashed script, adds a line, so the result is not
    // empty in that case.
    if (::pclose(p) != 0) output += "python3 failed\n";
  }
  fs::remove_all(dir);
  return output;
}

// Every value of all four sets must survive compose then split unchanged, and the body must still
// be "body". On failure the written header line is printed, to show which form was chosen.
TEST(YamlQuoting, ValuesReadBackByThisReader) {
  for (const auto* set : {&kMisreadAsPlain, &kPlain, &kOldQuoted, &kEscapedQuoted}) {
    for (const auto& v : *set) {
      const auto fm = notefile::split_frontmatter(notefile::compose_note({{"title", v}}, "body"));
      EXPECT_EQ(fm.header.at("title"), v) << header_line(v);
      EXPECT_EQ(fm.body, "body");
    }
  }
}

TEST(YamlQuoting, PlainFormsAreUnchangedAndQuotedOnesEscaped) {
  for (const auto& v : kPlain) EXPECT_EQ(header_line(v), "title: " + v);
  EXPECT_EQ(header_line("Ratio: 2"), "title: \"Ratio: 2\"");
  EXPECT_EQ(header_line("\"quoted\" start"), "title: \"\\\"quoted\\\" start\"");
  EXPECT_EQ(header_line("C:\\dir: x"), "title: \"C:\\\\dir: x\"");
  EXPECT_EQ(header_line("id: \\u0041"), "title: \"id: \\\\u0041\"");
  EXPECT_EQ(header_line(std::string("a: \0\t\x01", 6)), "title: \"a: \\x00\t\\x01\"");
}

// Notes written before backslashes were escaped still read as written; an
// escape the writer never uses tells the older form.
TEST(YamlReading, NotesOfTheOlderQuotedFormReadAsWritten) {
  // `substr(7)` drops the 7-character "title: " prefix and leaves the quoted text, quotes
  // included. `unquote` gives the value older notes were read as, and `split_frontmatter` must
  // return that same value.
  for (const std::string line : {"title: \"Path: C:\\new\\table\"", "title: \"C:\\dir: \\\"x\\\"\""}) {
    const std::string old_value = notefile::unquote(line.substr(7));
    EXPECT_EQ(notefile::split_frontmatter("---\n" + line + "\n---\n").header.at("title"), old_value) << line;
  }
}

// The expected lines show the form chosen for each value. "yes" needs quotes but no escape, so it
// gets single quotes. "it's #1" has an apostrophe and goes double-quoted. "#it's a\b" also has a
// backslash and goes single-quoted with the apostrophe doubled. "@a\"b" has both a quote and a
// backslash and is double-quoted with both escaped. A bell character can only be carried as the
// escape \x07.
TEST(YamlQuoting, PicksTheSimplestFormThatReadsBack) {
  struct Case {
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"#hashtag title", "title: '#hashtag title'"},
      {"yes", "title: 'yes'"},
      {"it's #1", "title: \"it's #1\""},
      {"#it's a\\b", "title: '#it''s a\\b'"},
      {"@a\\\"b", "title: \"@a\\\\\\\"b\""},
      {"bell\x07", "title: \"bell\\x07\""},
  };
  for (const auto& c : cases) EXPECT_EQ(header_line(c.value), c.line) << c.value;
}

// A date in `ingested` and numbers in `credibility` and `published` are kept plain, and the
// expected text also shows that an empty body leaves only a line feed after the closing delimiter.
TEST(YamlQuoting, DatesAndNumbersStayPlainInTheirOwnFields) {
  const std::string note = notefile::compose_note(
      {{"ingested", "2024-05-01"}, {"credibility", "0.70"}, {"published", "2024"}}, "");
  EXPECT_EQ(note, "---\ningested: 2024-05-01\ncredibility: 0.70\npublished: 2024\n---\n\n");
}

// When PyYAML cannot be imported the test is skipped, not failed. Otherwise the values of all four
// sets go through a single python3 run, and its mismatch report must be empty.
TEST(YamlQuoting, PyYamlReadsEveryValueAsWritten) {
  if (!have_pyyaml()) GTEST_SKIP() << "python3 with PyYAML (python3-yaml) is not installed";
  std::vector<std::string> values = kMisreadAsPlain;
  values.insert(values.end(), kPlain.begin(), kPlain.end());
  values.insert(values.end(), kOldQuoted.begin(), kOldQuoted.end());
  values.insert(values.end(), kEscapedQuoted.begin(), kEscapedQuoted.end());
  EXPECT_EQ(pyyaml_mismatches(values), "");
}

TEST(YamlReading, QuotedStringsOfOtherTools) {
  struct Case {
    std::string written;
    std::string value;
  };
  const Case cases[] = {
      {"'Cal Newport''s book'", "Cal Newport's book"},
      {"''''", "'"},
      {"\"tab\\there\"", "tab\there"},
      {"\"C:\\\\Users\\\\me\"", "C:\\Users\\me"},
      {"\"caf\\u00e9 \\x41\\U0001F600\"", "caf\u00e9 A\U0001F600"},
      {"\"line\\nbreak\"", "line\nbreak"},
      {"\"quoted\" # a comment", "quoted"},
      {"'it''s' # c", "it's"},
      // This program's own double-quoted form reads back as it always has.
      {"\"C:\\dir: \\\"x\\\"\"", "C:\\dir: \"x\""},
      {"\"a\\nb: c\"", "a\\nb: c"},
      // Not well-formed YAML: read as before.
      {"\"bad \\q escape\"", "bad \\q escape"},
      {"'say \\\"x\\\"'", "say \"x\""},
      {"'it's'", "it's"},
  };
  for (const auto& c : cases) {
    const auto fm = notefile::split_frontmatter("---\ntitle: " + c.written + "\n---\n");
    EXPECT_EQ(fm.header.at("title"), c.value) << c.written;
  }
  // Each list item is unquoted on its own, and the items are joined with ", ".
  const auto list = notefile::split_frontmatter("---\naliases:\n  - 'Newport''s'\n  - \"x\\ty\"\n---\n");
  EXPECT_EQ(list.header.at("aliases"), "Newport's, x\ty");
}

// In these cases `>` folds lines into spaces and turns a blank line into a break, `|` keeps the
// breaks, `-` strips the final break, and `+` keeps trailing blank lines. More-indented lines in a
// folded scalar keep their breaks and extra indent. An explicit indent of 2 keeps the spaces
// beyond it. CRLF endings and a header comment are accepted. When no more-indented line follows,
// the header text itself is the value.
TEST(YamlReading, BlockScalars) {
  struct Case {
    std::string block;
    std::string value;
  };
  const Case cases[] = {
      {"title: >-\n  A long title\n  folded here\nnext: x\n", "A long title folded here"},
      {"title: >\n  a\n  b\n\n  c\n", "a b\nc\n"},
      {"title: |\n  one\n  two\n", "one\ntwo\n"},
      {"title: |-\n  one\n    two\n", "one\n  two"},
      {"title: |+\n  keep\n\n\nnext: x\n", "keep\n\n\n"},
      {"title: >\n  a\n    code\n  b\n", "a\n  code\nb\n"},
      {"title: |2\n    indented\n", "  indented\n"},
      {"title: >- # comment\r\n  crlf\r\n  lines\r\n", "crlf lines"},
      // No more indented line follows: the text itself, as always read.
      {"title: |\nnext: x\n", "|"},
      {"title: >-\n", ">-"},
  };
  for (const auto& c : cases) {
    const auto fm = notefile::split_frontmatter("---\n" + c.block + "---\nbody");
    EXPECT_EQ(fm.header.at("title"), c.value) << c.block;
    EXPECT_EQ(fm.body, "body");
  }
  // The lines of the block scalar are used up, so the following `tags` line still parses as its
  // own key.
  const auto after = notefile::split_frontmatter("---\ntitle: >-\n  T\ntags: a\n---\n");
  EXPECT_EQ(after.header.at("tags"), "a");
}

}  // namespace
