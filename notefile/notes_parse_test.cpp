/*
 * Builds small vaults in temporary directories and checks the walk and the parser against real
 * files. The tests cover which files count as notes, symlinks, invalid UTF-8 names, whether walk
 * metadata matches stat_file, and how parse_note_file fills a Note from the header, headings, file
 * times and links. parse_float has its own table of spellings.
 */
#include "notefile/notes_parse.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "notefile/date.h"
#include "testing/program.h"
#include "util/json.h"

namespace notefile {
namespace {

using testing_support::TempDir;

// Parent directories are created first, and the text is written in binary mode, so CRLF and
// invalid bytes land as given.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(NotePaths, OnlyVisibleMarkdownInsideTheFolders) {
  TempDir t;
  const fs::path& v = t.path;
  // Only visible ".md" files (lowercase extension) inside folder directories spelt in the right
  // case are kept. Hidden files, files in hidden directories, ".MD", files outside the folders,
  // "Wiki/concepts", and other extensions are all dropped.
  for (const char* p : {"Raw/a.md", "Raw/.hidden.md", ".cache/x.md", "Raw/notes.MD",
                        "Wiki/Concepts/deep/b.md", "Tools/c.md", "VAULT.md", "Raw/.git/d.md",
                        "Wiki/concepts/e.md", "+Inbox/z.md", "Raw/README.txt", "Doctrine/x.mdx"}) {
    write(v / p, "x");
  }
  // A directory whose name ends in ".md" is entered like any directory, not reported as a note.
  fs::create_directories(v / "Raw/dir.md");  // a directory named like a note
  // Paths come back in byte order, so "+Inbox" sorts before letters.
  EXPECT_EQ(note_paths(v), (std::vector<std::string>{"+Inbox/z.md", "Raw/a.md", "Wiki/Concepts/deep/b.md"}));
}

TEST(NotePaths, LinksAreNotFollowedIntoDirectoriesButCountAsFilesByName) {
  TempDir t;
  const fs::path& v = t.path;
  write(v / "Raw/real.md", "x");
  write(t.path / "outside/o.md", "x");
  // The directory link is not entered, so "outside/o.md" is never listed. File links are listed by
  // their own names, even a dangling one.
  fs::create_directory_symlink(v / "outside", v / "Raw/linked-dir");
  fs::create_symlink(v / "Raw/real.md", v / "Raw/alias.md");
  fs::create_symlink(v / "Raw/missing.md", v / "Raw/dangling.md");
  EXPECT_EQ(note_paths(v), (std::vector<std::string>{"Raw/alias.md", "Raw/dangling.md", "Raw/real.md"}));
  // A dangling link gives no parse result.
  EXPECT_FALSE(parse_note_file(v / "Raw/dangling.md", "Raw/dangling.md"));
  EXPECT_TRUE(parse_note_file(v / "Raw/alias.md", "Raw/alias.md"));
}

TEST(NotePaths, TheWalkReadsTheMetadataThatStatFileReads) {
  TempDir t;
  const fs::path& v = t.path;
  write(v / "Raw/real.md", "some text");
  write(v / "Wiki/Concepts/deep/b.md", "x");
  // The invalid byte is replaced in the relative path, so its path spells the same name as the
  // file written on the next line.
  write(v / "Raw/caf\xff.md", "named with invalid UTF-8");
  write(v / "Raw/caf\xef\xbf\xbd.md", "named with the replacement character itself");
  fs::create_symlink(v / "Raw/real.md", v / "Raw/alias.md");
  fs::create_symlink(v / "Raw/missing.md", v / "Raw/dangling.md");
  // Sets only the modification time (access is UTIME_OMIT), to a value with nanoseconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (v / "Raw/real.md").c_str(), times, 0), 0);

  struct Found {
    std::string path;
    std::optional<FileStat> stat;
  };
  std::vector<Found> found;
  for_each_markdown(v, v, true, [&](std::string_view path, std::optional<FileStat> stat) {
    found.push_back(Found{std::string(path), stat});
  });
  std::vector<std::string> paths;
  collect_markdown(v, v, paths);
  // collect_markdown runs the same walk, so both lists come in the same order and can be compared
  // by index.
  ASSERT_EQ(found.size(), paths.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].path, paths[i]);
    // Each stat is the one of the file named by the relative path, as
    // spelt (a replaced name spells another file, or none).
    const auto want = stat_file(v / found[i].path);
    ASSERT_EQ(found[i].stat.has_value(), want.has_value()) << found[i].path;
    if (want) {
      EXPECT_EQ(found[i].stat->mtime, want->mtime) << found[i].path;
      EXPECT_EQ(found[i].stat->size, want->size) << found[i].path;
    }
  }
  const auto alias =
      std::find_if(found.begin(), found.end(), [](const auto& f) { return f.path == "Raw/alias.md"; });
  ASSERT_NE(alias, found.end());
  ASSERT_TRUE(alias->stat);
  // The alias's stat follows the link to real.md: the time set above and the 9 bytes of "some
  // text".
  EXPECT_EQ(alias->stat->mtime, 1234567890.0 + 123456789 / 1e9);
  EXPECT_EQ(alias->stat->size, 9);
}

TEST(NotePaths, DeepTreesAndMissingRoots) {
  TempDir t;
  fs::path deep = t.path / "Raw";
  // 300 nested directories under "Raw", so the note's path runs to about 600 bytes.
  for (int i = 0; i < 300; ++i) deep /= "d";
  write(deep / "n.md", "x");
  const auto paths = note_paths(t.path);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths[0].starts_with("Raw/d/d/"));
  // A root that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(note_paths(t.path / "nowhere").empty());
}

TEST(ParseNoteFile, NoFrontmatterTakesHeadingAndDefaults) {
  TempDir t;
  // "#NoSpace" lacks the space, "  # Indented" does not start at the first column, and "##" is a
  // second level. So "# The Title \r" gives the title, with the trailing space and CR trimmed.
  const std::string text = "intro\n#NoSpace\n  # Indented\n## Second\n# The Title \r\nbody [[Link]]\n";
  write(t.path / "Raw/my-note.md", text);
  const auto p = parse_note_file(t.path / "Raw/my-note.md", "Raw/my-note.md");
  ASSERT_TRUE(p);
  const Note& n = p->note;
  EXPECT_EQ(n.path, "Raw/my-note.md");
  EXPECT_EQ(n.folder, "raw");
  EXPECT_EQ(n.title, "The Title");
  EXPECT_EQ(n.note_type, "raw");
  EXPECT_EQ(n.source_url, "");
  EXPECT_EQ(n.tags, "");
  EXPECT_EQ(n.status, "active");
  EXPECT_EQ(n.credibility, 0.0);
  EXPECT_EQ(n.frontmatter_json, "{}");
  // The size comes from file metadata and equals the bytes written.
  EXPECT_EQ(n.size, static_cast<std::int64_t>(text.size()));
  // The file was just written, so its times are only checked against a recent threshold.
  EXPECT_GT(n.mtime, 1.6e9);
  EXPECT_GT(n.created_at, 1.6e9);
  ASSERT_EQ(p->links.size(), 1u);
  EXPECT_EQ(p->links[0].dst_name, "Link");
  EXPECT_EQ(p->links[0].kind, "links_to");
  EXPECT_EQ(p->links[0].source, "human");
  EXPECT_EQ(p->links[0].dst_path, "");
  EXPECT_EQ(p->body, text);  // no header: the whole text, unchanged
}

TEST(ParseNoteFile, TitleFallsBackToTheStemAndEmptyFrontmatterTitleStays) {
  TempDir t;
  // No first-level heading means the title falls back to the stem. An empty header title stays
  // empty despite the heading. "# " gives an empty title after trimming.
  write(t.path / "Wiki/Concepts/scaling-laws.md", "## Only a second level\n");
  write(t.path / "Raw/empty-title.md", "---\ntitle: \"\"\n---\n\n# Heading\n");
  write(t.path / "Raw/bare-hash.md", "# \nx");
  EXPECT_EQ(
      parse_note_file(t.path / "Wiki/Concepts/scaling-laws.md", "Wiki/Concepts/scaling-laws.md")->note.title,
      "scaling-laws");
  EXPECT_EQ(parse_note_file(t.path / "Raw/empty-title.md", "Raw/empty-title.md")->note.title, "");
  EXPECT_EQ(parse_note_file(t.path / "Raw/bare-hash.md", "Raw/bare-hash.md")->note.title, "");
}

TEST(ParseNoteFile, FrontmatterFields) {
  TempDir t;
  // source-url wins over source whatever their order. "Title" is lowercased and trimmed. An empty
  // status stays empty instead of becoming "active". ingested wins over created.
  write(t.path / "Raw/n.md",
        "---\n"
        "type: article\n"
        "Title:  Fancy  \n"
        "source: http://b.example\n"
        "source-url: http://a.example\n"
        "tags: [ai, \"ml\"]\n"
        "status: \"\"\n"
        "credibility: 0.85\n"
        "maintainer: librarian\n"
        "supersedes: [[Old One]], [[Older]] , [], Old One\n"
        "ingested: 2024-05-01\n"
        "created: 2020-01-01\n"
        "---\n\n"
        "Body [[Target]].\n");
  const auto p = parse_note_file(t.path / "Raw/n.md", "Raw/n.md");
  ASSERT_TRUE(p);
  const Note& n = p->note;
  EXPECT_EQ(n.title, "Fancy");
  EXPECT_EQ(n.note_type, "article");
  EXPECT_EQ(n.source_url, "http://a.example");
  EXPECT_EQ(n.tags, "ai, ml");
  EXPECT_EQ(n.status, "");
  EXPECT_EQ(n.credibility, 0.85);
  EXPECT_EQ(n.created_at, *parse_stamp("2024-05-01"));
  // Members follow the map's sorted key order, and every value stays a string, credibility
  // included.
  EXPECT_EQ(
      n.frontmatter_json,
      "{\"created\":\"2020-01-01\",\"credibility\":\"0.85\",\"ingested\":\"2024-05-01\","
      "\"maintainer\":\"librarian\",\"source\":\"http://b.example\",\"source-url\":\"http://a.example\","
      "\"status\":\"\",\"supersedes\":\"[[Old One]], [[Older]] , [], Old One\",\"tags\":\"ai, ml\","
      "\"title\":\"Fancy\",\"type\":\"article\"}");
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& l : p->links) {
    EXPECT_EQ(l.source, "librarian");
    links.emplace_back(l.dst_name, l.kind);
  }
  // The body's wikilink comes first, then the supersedes pieces. Their brackets and spaces are
  // trimmed, the empty "[]" piece is skipped, and the repeated "Old One" is kept.
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::string>>{{"Target", "links_to"},
                                                                     {"Old One", "supersedes"},
                                                                     {"Older", "supersedes"},
                                                                     {"Old One", "supersedes"}}));
}

TEST(ParseNoteFile, CreatedAtAndMaintainerRules) {
  TempDir t;
  // An unparsable ingested does not fall back to created.
  write(t.path / "Raw/a.md",
        "---\ningested: someday\ncreated: 2020-01-01\nmaintainer: Librarian\n---\n[[x]]");
  write(t.path / "Raw/b.md", "---\ncreated: 2020-01-01\n---\nbody");
  const auto a = parse_note_file(t.path / "Raw/a.md", "Raw/a.md");
  const auto b = parse_note_file(t.path / "Raw/b.md", "Raw/b.md");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->note.created_at, *parse_stamp("2020-01-01"));
  EXPECT_GT(a->note.created_at, 1.6e9);
  EXPECT_EQ(a->links.at(0).source, "human");
  EXPECT_EQ(b->note.created_at, *parse_stamp("2020-01-01"));
}

TEST(ParseNoteFile, ModificationTimeKeepsNanoseconds) {
  TempDir t;
  const fs::path p = t.path / "Raw/t.md";
  write(p, "x");
  // Both access and modification times are set. A quarter second is exact in a double, so equality
  // holds.
  const struct timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  const auto n = parse_note_file(p, "Raw/t.md");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->note.mtime, 1700000000.25);
  EXPECT_EQ(stat_file(p)->mtime, 1700000000.25);
  EXPECT_EQ(stat_file(p)->size, 1);
}

TEST(ParseNoteFile, NoResultOutsideFoldersOrForBadText) {
  TempDir t;
  write(t.path / "Tools/a.md", "# T");
  // The trailing bytes are not valid UTF-8, so the file cannot be read as text.
  write(t.path / "Raw/bad.md", "# T \xff\xfe");
  EXPECT_FALSE(parse_note_file(t.path / "Tools/a.md", "Tools/a.md"));
  EXPECT_FALSE(parse_note_file(t.path / "Raw/bad.md", "Raw/bad.md"));
  EXPECT_FALSE(parse_note_file(t.path / "Raw/missing.md", "Raw/missing.md"));
}

TEST(ParseFloat, DecimalExponentAndSpecialSpellings) {
  // Accepted: a leading plus, bare-dot forms, either exponent case, infinity spellings, and an
  // overflow that becomes infinity. Rejected: surrounding spaces, hex, "+-", empty text, an
  // incomplete exponent, "nan(…)" and a lone dot.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.85", 0.85},
      {"+1.5", 1.5},
      {"-2", -2.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"inf", INFINITY},
      {"-Infinity", -INFINITY},
      {"1e400", INFINITY},
      {"high", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
      {"", std::nullopt},
      {"1e", std::nullopt},
      {"nan(1)", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(parse_float(in), want) << in;
  // NaN never equals itself, so it is checked with isnan instead of the table.
  EXPECT_TRUE(std::isnan(parse_float("NaN").value_or(0)));
}

TEST(ParseNoteFile, CredibilityUnparsableOrNaNIsZero) {
  TempDir t;
  // NaN in either case and unparsable text both store 0. An exponent form is read as its value.
  const std::pair<const char*, double> cases[] = {{"high", 0.0}, {"NaN", 0.0}, {"nan", 0.0}, {"1e2", 100.0}};
  for (const auto& [value, want] : cases) {
    // The same file is rewritten for each case.
    write(t.path / "Raw/c.md", std::string("---\ncredibility: ") + value + "\n---\nx");
    const auto p = parse_note_file(t.path / "Raw/c.md", "Raw/c.md");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->note.credibility, want) << value;
  }
}

}  // namespace
}  // namespace notefile
