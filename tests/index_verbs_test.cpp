// search, list and reindex, run as a user would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include "testing/damaged_index.h"
#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kCannotOpenProc =
    "vorna-quelm: index at /proc/quelm-index.db: unable to open it. WAL mode writes -wal and -shm beside the "
    "database, so /proc must be WRITABLE — being able to read the index is not enough\n";

class IndexVerbs : public testing_support::VaultTest {
 protected:
  ProgramResult run(std::vector<std::string> args, std::optional<std::string> index_env = std::nullopt) {
    return run_in_vault(std::move(args), std::move(index_env));
  }
  // Creates the parent folders first, since std::ofstream makes no directories. Binary mode writes
  // the bytes exactly as given, so a test can place an undecodable file or a note with no trailing
  // newline.
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  // Fixes a note's modification time so that list order is known.
  void set_mtime(const std::string& rel, int seconds) {
    // The first entry sets the access time and the second the modification time, both to the given
    // whole second. Flag 0 follows symlinks. Because ASSERT_EQ sits in a helper, a failed call
    // returns only from set_mtime, not from the test.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (vault / rel).c_str(), times, 0), 0);
  }
};

// The scanned count includes every .md file, even the undecodable one. Indexed counts only the
// notes it could read.
TEST_F(IndexVerbs, ReindexReportsIncrementalAndFullRuns) {
  write("Raw/a.md", "# Alpha\nbody");
  write("Raw/b.md", "# Beta\nbody");
  write("Wiki/Concepts/c.md", "# Gamma\nbody");
  // The undecodable note: it adds 1 to scanned on every run but never appears in indexed or
  // unchanged, so the first run reports 4 scanned and 3 indexed.
  write("Raw/broken.md", "\xff\xfe");
  auto r = run({"reindex"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "scanned 4 · indexed 3 · unchanged 0 · pruned 0\n");
  EXPECT_EQ(r.err, "");
  // The undecodable file is looked at every time, and never indexed.
  EXPECT_EQ(run({"reindex"}).out, "scanned 4 · indexed 0 · unchanged 3 · pruned 0\n");
  write("Raw/d.md", "# Delta");
  // The stray positional "ignored" is accepted. The new Delta note brings scanned to 5 and indexed
  // to 1, while the other three readable notes stay unchanged.
  EXPECT_EQ(run({"reindex", "--json", "ignored"}).out,
            "{\"scanned\":5,\"indexed\":1,\"unchanged\":3,\"pruned\":0}\n");
  fs::remove(vault / "Raw/d.md");
  // With --all, the three readable notes count as indexed again instead of unchanged. The row for
  // the deleted d.md is counted as pruned.
  EXPECT_EQ(run({"reindex", "--all"}).out, "scanned 4 · indexed 3 · unchanged 0 · pruned 1\n");
}

TEST_F(IndexVerbs, SearchPrintsOneLinePerHit) {
  write("Raw/scaling.md",
        "---\ntitle: Scaling laws\n---\nScaling laws relate compute\nand loss; scaling matters.");
  write("Raw/other.md", "# Other\nnothing about it, only laws of physics");
  write("Raw/third.md", "# Third\nscaling once, laws twice: laws");
  ASSERT_EQ(run({"reindex"}).status, 0);

  // Two terms with a limit of 3 still print only two lines, so a hit must hold both terms, not
  // either one.
  auto r = run({"search", "scaling", "laws", "-n", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  // The title comes from the front matter. In text output the snippet's newline becomes a space
  // ("compute and loss").
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "Raw/scaling.md\tScaling laws\tScaling laws relate compute and loss; scaling matters.");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);  // other.md lacks "scaling"

  // The prefix "scal" still matches, and -n 1 caps the output at one line.
  const auto best = run({"search", "scal", "-n", "1"});
  EXPECT_EQ(std::count(best.out.begin(), best.out.end(), '\n'), 1);
  // In JSON the snippet keeps its newline as an escaped \n, unlike the text form above.
  EXPECT_EQ(run({"search", "--json", "compute"}).out,
            "[{\"path\":\"Raw/scaling.md\",\"title\":\"Scaling laws\",\"folder\":\"raw\",\"snippet\":"
            "\"Scaling laws relate compute\\nand loss; scaling matters.\"}]\n");
}

TEST_F(IndexVerbs, NoHitsIsNotAFailure) {
  write("Raw/a.md", "text");
  ASSERT_EQ(run({"reindex"}).status, 0);
  // These queries hold quoting, control, invalid-UTF-8 and operator characters. Each must give a
  // clean empty result rather than a query error.
  const std::vector<std::string> queries = {"?!", "zzz", "\"", std::string("a\x01\xff\"b"), "NEAR(", "*"};
  for (const auto& q : queries) {
    auto r = run({"search", q});
    EXPECT_EQ(r.status, 0) << q;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("no hits for \"")) << r.err;
    EXPECT_TRUE(r.err.ends_with(
        "\" — if the vault has notes but search does not see them, run `vorna quelm reindex --all`\n"));
    auto j = run({"search", "--json", q});
    // In JSON mode an empty result is "[]" with nothing on stderr. The "no hits" hint goes only
    // with text output.
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.out, "[]\n");
    EXPECT_EQ(j.err, "");
  }
  EXPECT_EQ(run({"search", "?!"}).err,
            "no hits for \"?!\" — if the vault has notes but search does not see them, run `vorna quelm "
            "reindex --all`\n");
}

TEST_F(IndexVerbs, ListNewestFirstByFolder) {
  write("Wiki/Concepts/old.md", "---\ntitle: Old\ncredibility: 0.5\ntags: [a, b]\n---\nx");
  write("Wiki/Concepts/new.md", "# New");
  write("Raw/r.md", "# Raw one");
  // The mtimes order the notes new (…100), then r (…050), then old (…000), so the listing runs
  // newest first across folders.
  set_mtime("Wiki/Concepts/old.md", 1700000000);
  set_mtime("Wiki/Concepts/new.md", 1700000100);
  set_mtime("Raw/r.md", 1700000050);
  // Before any reindex there are no rows, so text output is empty and JSON output is an empty
  // array.
  EXPECT_EQ(run({"list"}).out, "");  // empty index
  EXPECT_EQ(run({"list", "--json"}).out, "[]\n");
  ASSERT_EQ(run({"reindex"}).status, 0);

  EXPECT_EQ(
      run({"list", "ignored"}).out,
      "Wiki/Concepts/new.md\tconcept\tNew\nRaw/r.md\traw\tRaw one\nWiki/Concepts/old.md\tconcept\tOld\n");
  // The folder name " Concept " matches after trimming and case folding. Raw/r.md is dropped and
  // the order stays newest first.
  EXPECT_EQ(run({"list", "--folder", " Concept ", "-n", "5"}).out,
            "Wiki/Concepts/new.md\tconcept\tNew\nWiki/Concepts/old.md\tconcept\tOld\n");
  auto j = run({"list", "--json", "--folder", "concept", "-n", "1", "--folder", "raw"});
  // The comparison stops before created_at, which the test does not fix. The size of 5 is the byte
  // length of "# New".
  EXPECT_EQ(j.out.substr(0, j.out.find("\"created_at\"")),
            "[{\"path\":\"Wiki/Concepts/"
            "new.md\",\"folder\":\"concept\",\"title\":\"New\",\"note_type\":\"concept\","
            "\"source_url\":\"\",\"tags\":\"\",\"status\":\"active\",\"credibility\":0.0,\"frontmatter_"
            "json\":\"{}\","
            "\"mtime\":1700000100.0,\"size\":5,");
  auto old = run({"list", "--json", "--folder", "concept"});
  // Every front-matter value is kept as a string in frontmatter_json, while credibility also
  // appears as the number 0.5.
  EXPECT_NE(old.out.find("\"credibility\":0.5,\"frontmatter_json\":\"{\\\"credibility\\\":\\\"0.5\\\","
                         "\\\"tags\\\":\\\"a, b\\\",\\\"title\\\":\\\"Old\\\"}\""),
            std::string::npos)
      << old.out;
}

TEST_F(IndexVerbs, UsageFailuresComeBeforeTheIndexIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"search"}, "vorna-quelm: a query is required — try `vorna quelm search \"scaling laws\"`\n"},
      {{"search", "--json"},
       "vorna-quelm: a query is required — try `vorna quelm search \"scaling laws\"`\n"},
      {{"search", "x", "-n", "0"}, "vorna-quelm: -n takes a positive number, got \"0\"\n"},
      {{"list", "--folder", "wiki"},
       "vorna-quelm: unknown folder \"wiki\" — use one of inbox, raw, summary, concept, entity, doctrine\n"},
      {{"list", "-n", "0", "--folder", "bogus"},
       "vorna-quelm: unknown folder \"bogus\" — use one of inbox, raw, summary, concept, entity, doctrine\n"},
      {{"list", "-n", "0"}, "vorna-quelm: -n takes a positive number, got \"0\"\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // No case creates the index directory, which shows that each usage check runs before the index
  // is touched.
  EXPECT_FALSE(fs::exists(index.parent_path()));
}

TEST_F(IndexVerbs, UnopenableIndexFailsEveryVerb) {
  fs::create_directories(vault / "Raw");
  for (const auto& args : std::vector<std::vector<std::string>>{{"search", "x"}, {"list"}, {"reindex"}}) {
    // The second argument points the index at /proc. Each verb must fail there with status 1 and
    // the same message.
    auto r = run(args, "/proc/quelm-index.db");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kCannotOpenProc);
  }
  // A garbage file where the index should be.
  fs::create_directories(index.parent_path());
  // The text is long enough to pass for a file header, so opening fails on content, not on size.
  std::ofstream(index) << "not a database at all, just text that is long enough to look like a header";
  auto g = run({"list"});
  EXPECT_EQ(g.status, 1);
  EXPECT_EQ(g.err, "vorna-quelm: index: file is not a database\n");
}

// A damaged page in the middle of the notes table: the verbs that read
// those rows fail with SQLite's word, instead of printing the rows before it.
TEST_F(IndexVerbs, AnUnreadableRowFailsTheVerb) {
  constexpr int kNotes = 40;
  // Each note carries about 1200 padding bytes, which spreads the 40 rows over many pages, so one
  // damaged page sits among readable ones.
  for (int i = 0; i < kNotes; ++i) {
    // About a third of a page a row, found again in the file by its marker.
    write("Raw/n" + std::to_string(i) + ".md", "---\npad: " + std::string(1200, 'x') + "marker-" +
                                                   std::to_string(i) +
                                                   "\ntags: [t]\n---\n# Note\ncommon words\n");
  }
  ASSERT_EQ(run({"reindex"}).status, 0);
  // With no -wal file left, every row lives in the main database file, so damage done to that file
  // is what the next reader sees.
  ASSERT_FALSE(fs::exists(index.string() + "-wal"));
  // The closing quote pins the marker to exactly "marker-20". Without it, "marker-2" would also
  // match the start of marker-20 through marker-29.
  ASSERT_TRUE(testing_support::damage_page_holding(index, "marker-" + std::to_string(kNotes / 2) + "\""));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"list", "-n", "100"}, {"search", "common", "-n", "100"}, {"tags"}, {"reindex"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "vorna-quelm: index: database disk image is malformed\n") << args[0];
  }
}

TEST_F(IndexVerbs, ReindexOfAMissingVault) {
  // The fixture's vault directory is never created here, so reindex has no tree to scan and exits
  // with status 1.
  auto r = run({"reindex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "vorna-quelm: vault root " + vault.string() +
          " does not exist: run `vorna quelm doctor` to see where it is expected, or `vorna quelm note` "
          "to scaffold it\n");
}

TEST_F(IndexVerbs, ConcurrentReindexRunsWhileNotesArrive) {
  write("Raw/seed.md", "# Seed");
  constexpr int kWriters = 6;
  constexpr int kNotesEach = 5;
  std::vector<std::future<std::vector<ProgramResult>>> runs;
  for (int w = 0; w < kWriters; ++w) {
    runs.push_back(std::async(std::launch::async, [this, w] {
      std::vector<ProgramResult> out;
      for (int i = 0; i < kNotesEach; ++i) {
        const std::string rel = "Raw/w" + std::to_string(w) + "-" + std::to_string(i) + ".md";
        // Each note is written under a .tmp name and then renamed into place, so a concurrent
        // reindex sees either the whole note or none of it.
        const fs::path tmp_file = vault / (rel + ".tmp");
        std::ofstream(tmp_file) << "# Note " << w << " " << i << "\nconcurrent body";
        fs::rename(tmp_file, vault / rel);
        // Odd-numbered writers run full rebuilds and even-numbered ones incremental JSON runs, so
        // both kinds race each other and the incoming notes.
        out.push_back(run({"reindex", w % 2 ? "--all" : "--json"}));
      }
      return out;
    }));
  }
  for (auto& f : runs) {
    for (const auto& r : f.get()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
  }
  // 6 writers × 5 notes + the seed = 31 files.
  const int total = kWriters * kNotesEach + 1;
  auto final_run = run({"reindex"});
  EXPECT_EQ(final_run.status, 0);
  auto hits = run({"search", "concurrent", "-n", "1000"});
  // The seed lacks the word "concurrent", so the search should find 30 lines.
  EXPECT_EQ(std::count(hits.out.begin(), hits.out.end(), '\n'), total - 1);
  // After the settling reindex, a further run must find all 31 notes unchanged, none missing and
  // none pruned.
  EXPECT_EQ(run({"reindex", "--json"}).out, "{\"scanned\":" + std::to_string(total) +
                                                ",\"indexed\":0,\"unchanged\":" + std::to_string(total) +
                                                ",\"pruned\":0}\n");
}

TEST_F(IndexVerbs, ConcurrentCapturesAndReindexAllSucceed) {
  constexpr int kNotes = 8;
  // The vault exists but is not scaffolded, so the concurrent captures also race to scaffold it.
  fs::create_directories(vault);  // present but not scaffolded: the captures scaffold it
  std::vector<std::future<ProgramResult>> runs;
  for (int i = 0; i < kNotes; ++i) {
    runs.push_back(std::async(std::launch::async, [this, i] {
      testing_support::ProgramRun r;
      r.args = {"note", "Parallel capture " + std::to_string(i)};
      // The captures use only these two variables, not the fixture's run helper.
      r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
      r.input = "body of capture number " + std::to_string(i) + " with the word simultaneous";
      return run_program(r);
    }));
  }
  for (int i = 0; i < 3; ++i) {
    // Of the three reindex runs, the one with i == 1 is a full rebuild and the others are
    // incremental.
    runs.push_back(
        std::async(std::launch::async, [this, i] { return run({"reindex", i == 1 ? "--all" : "--json"}); }));
  }
  for (auto& f : runs) {
    const auto r = f.get();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no index warning from a capture either
  }
  for (int i = 0; i < kNotes; ++i) {
    // Each capture's file name is its title in lower case with spaces as hyphens, so "Parallel
    // capture 3" becomes parallel-capture-3.md.
    EXPECT_TRUE(fs::is_regular_file(vault / ("Raw/parallel-capture-" + std::to_string(i) + ".md"))) << i;
  }
  EXPECT_EQ(run({"reindex"}).status, 0);
  const auto hits = run({"search", "simultaneous", "-n", "100"});
  EXPECT_EQ(std::count(hits.out.begin(), hits.out.end(), '\n'), kNotes);
  // There is no seed note here, so exactly the eight captures are scanned.
  EXPECT_EQ(run({"reindex", "--json"}).out, "{\"scanned\":8,\"indexed\":0,\"unchanged\":8,\"pruned\":0}\n");
}

}  // namespace
