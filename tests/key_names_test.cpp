// Keys in file names from end to end: a note placed by hand under a name
// that holds a key is shown by every verb, in text and in JSON, only with
// the key's placeholder, and never enters the index; no verb writes a file
// under such a name; `audit` names such files and `--fix` renames them with
// their links; `import` redacts text attachments and renames those whose
// names hold a key, links following.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "secrets/names.h"
#include "testing/decoded.h"
#include "testing/program.h"
#include "util/json.h"

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::searchable;
using testing_support::slurp;
using testing_support::spit;
using testing_support::TempDir;

namespace {

// Fake credentials built at run time, so that no scanner flags this file.
const std::string kKey = std::string("gh") + "p_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
const std::string kTell = "l8nr3ty6wb1cd5fg7hj0kq2sw4";  // lower-cased, as searchable() reads
const std::string kAssigned = std::string("API_") + "KEY=Vb7Nq2Lx9Kp4Wm8Rz3Ty";
const std::string kAssignedTell = "vb7nq2lx9kp4wm8rz3ty";

struct KeyNames : ::testing::Test {
  TempDir t;
  fs::path vault = t.path / "vault", index = t.path / "index" / "vault.db", home = t.path / "home";
  std::map<std::string, std::optional<std::string>> env;
  std::string printed;  // standard output and error of every run

  void SetUp() override {
    fs::create_directories(t.path / "tmp");
    fs::create_directories(home);
    env = {{"VORNA_VAULT", vault.string()},
           {"VORNA_VAULT_INDEX", index.string()},
           {"TMPDIR", (t.path / "tmp").string()},
           {"HOME", home.string()},
           {"VORNA_HOME", home.string()},
           {"VISUAL", "true"},
           {"EDITOR", "true"}};
    ASSERT_EQ(quelm({"note", "Start"}, "a body\n").status, 0);
  }

  ProgramResult quelm(std::vector<std::string> args, std::string in = "") {
    auto r = run_program(
        {.args = std::move(args), .env = env, .input = std::move(in), .timeout = std::chrono::seconds(60)});
    printed += r.out + "\n" + r.err + "\n";
    return r;
  }

  // No file below the test directory (but those at or below `skip`) holds
  // a tell in its path or its bytes, nor does anything printed.
  void expect_nothing_readable(const std::vector<std::string>& tells,
                               const std::vector<fs::path>& skip = {}) {
    for (const auto& f : testing_support::files_under(t.path)) {
      if (std::any_of(skip.begin(), skip.end(),
                      [&](const fs::path& s) { return f == s || f.string().starts_with(s.string() + "/"); }))
        continue;
      const std::string bytes = searchable(f.string() + "\n" + slurp(f));
      for (const auto& tell : tells) EXPECT_EQ(bytes.find(tell), std::string::npos) << f << " holds " << tell;
    }
    const std::string out = searchable(printed);
    for (const auto& tell : tells) EXPECT_EQ(out.find(tell), std::string::npos) << "printed: " << tell;
  }
};

// A note placed by hand as Raw/note-<key>.md, with no title of its own (so
// its title would be its file name), linked from another note.
TEST_F(KeyNames, EveryVerbShowsTheSamePlaceholderAndTheIndexHoldsNoKey) {
  const std::string keyed = "Raw/note-" + kKey + ".md";
  const std::string shown = secrets::shown(keyed);
  // A link's name ends at "#", so the index keeps a link to the note as
  // the placeholder's start.
  const std::string shown_name = "note-<<SECRET:github-token\"";
  spit(vault / keyed, "Gardening notes, see [[other]].\n");
  spit(vault / "Raw/other.md", "# Other\n\nGardening links to [[note-" + kKey + "]].\n");
  fs::create_directories(home / "w" / ("proj-" + kKey) / ".git");
  spit(home / "w" / ("proj-" + kKey) / "go.mod", "module p\n");
  ASSERT_EQ(quelm({"reindex", "--all"}).status, 0);

  struct Run {
    std::vector<std::string> args;
    std::string shows;  // the placeholder form that must be printed, if any
  };
  const std::vector<Run> runs = {
      {{"list"}, ""},
      {{"list", "--json"}, ""},
      {{"search", "gardening"}, ""},
      {{"search", "gardening", "--json"}, ""},
      {{"links", "--orphans"}, ""},
      {{"links", "--orphans", "--json"}, ""},
      {{"links", "--unresolved"}, "note-<<SECRET:github-token\t"},
      {{"links", "--unresolved", "--json"}, shown_name},
      {{"links", "--graph", "--json"}, ""},
      {{"links", keyed}, ""},
      {{"links", keyed, "--json"}, shown},
      {{"links", "Raw/other.md", "--json"}, shown_name},
      {{"read", keyed}, ""},
      {{"read", keyed, "--json"}, shown},
      {{"completion", "--notes", "Raw/"}, ""},
      {{"mv", keyed, "Raw/plain.md", "--dry-run"}, shown},
      {{"mv", keyed, "Raw/plain.md", "--dry-run", "--json"}, shown},
      {{"rm", keyed, "--dry-run"}, shown},
      {{"rm", keyed, "--dry-run", "--json"}, shown},
      {{"graph", "--scan", "--root", "~/w"}, ""},
      {{"graph", "--scan", "--json", "--root", "~/w"}, secrets::shown("~/w/proj-" + kKey)},
      {{"doctor", "--json"}, ""},
  };
  for (const auto& run : runs) {
    const auto r = quelm(run.args);
    std::string what;
    for (const auto& a : run.args) what += a + " ";
    EXPECT_EQ(r.status, 0) << what << r.err;
    EXPECT_EQ(searchable(r.out + r.err).find(kTell), std::string::npos) << what << r.out;
    if (!run.shows.empty()) {
      EXPECT_NE(r.out.find(run.shows), std::string::npos) << what << r.out;
    }
  }
  // The index leaves the file out (audit says why) rather than storing a
  // path that would not name it.
  EXPECT_EQ(quelm({"list"}).out.find("note-"), std::string::npos);
  const auto audit = quelm({"audit"});
  EXPECT_NE(audit.out.find("key-in-name\t" + shown + "\n"), std::string::npos) << audit.out;
  EXPECT_NE(audit.out.find("not-indexed\t" + shown + "\tits name holds a key"), std::string::npos)
      << audit.out;
  expect_nothing_readable({kTell}, {vault, home / "w"});
  EXPECT_EQ(slurp(vault / keyed), "Gardening notes, see [[other]].\n");  // the user's file is left alone
  // rm puts it into the trash under its neutral name.
  const auto removed = quelm({"rm", keyed});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "trashed\t" + shown + "\t.trash/Raw/note-redacted.md\n");
  EXPECT_TRUE(fs::exists(vault / ".trash/Raw/note-redacted.md"));
  expect_nothing_readable({kTell}, {home / "w", vault / "Raw/other.md"});
}

// Every writer refuses a target holding a key or a placeholder in one
// line, with the exit status it gives other bad targets, and writes
// nothing.
TEST_F(KeyNames, NoWriterNamesAFileWithAKeyOrAPlaceholder) {
  spit(vault / ("Raw/hand-" + kKey + ".md"), "# Hand\n\nbody\n");
  struct Run {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const std::string placeholder = "<<SECRET:github-token#1a2b>>";
  const std::vector<Run> runs = {
      {{"note", "Over", "--overwrite", "Raw/ow-" + kKey + ".md"}, "body\n", 1},
      {{"note", "Over", "--overwrite", "Raw/ow-" + placeholder + ".md"}, "body\n", 1},
      {{"note", "Over", "--overwrite", "Raw/" + kKey + "/ow.md"}, "body\n", 1},
      {{"mv", "Raw/start.md", "Raw/moved-" + kKey + ".md"}, "", 2},
      {{"mv", "Raw/start.md", "Raw/moved-" + placeholder + ".md"}, "", 2},
      {{"mv", "Raw/start.md", "Raw/" + kKey + "/moved.md", "--dry-run"}, "", 2},
      {{"edit", "Raw/hand-" + kKey + ".md"}, "", 1},
  };
  auto before = testing_support::files_under(vault);
  std::sort(before.begin(), before.end());
  for (const auto& run : runs) {
    const auto r = quelm(run.args, run.input);
    EXPECT_EQ(r.status, run.status) << run.args[0] << " " << run.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  auto after = testing_support::files_under(vault);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::exists(vault / "Raw/start.md"));
  // A title holding a key names the file after the placeholder's words.
  const auto titled = quelm({"note", "Deploy " + kKey}, "body\n");
  ASSERT_EQ(titled.status, 0) << titled.err;
  EXPECT_TRUE(titled.out.starts_with("Raw/deploy-secret-github-token-")) << titled.out;
  expect_nothing_readable({kTell}, {vault / "Raw" / ("hand-" + kKey + ".md")});
}

// audit --fix renames a note named with a key (the key becomes a neutral
// word), rewrites the links that led to it, and the index then holds it.
TEST_F(KeyNames, AuditFixRenamesAndKeepsLinksWhole) {
  spit(vault / ("Raw/note-" + kKey + ".md"), "# Keyed\n\nGardening.\n");
  spit(vault / "Raw/other.md",
       "# Other\n\nSee [[note-" + kKey + "|the note]] and `[[note-" + kKey + "]]`.\n");
  spit(vault / ("Raw/chart-" + kKey + ".png"), std::string("PNG\0", 4));
  spit(vault / "Raw/charts.md", "# Charts\n\n![[chart-" + kKey + ".png]]\n");
  fs::create_directories(vault / "Raw" / ("dir-" + kKey));
  spit(vault / "Raw" / ("dir-" + kKey) / "inner.md", "# Inner\n\ntext\n");
  ASSERT_EQ(quelm({"reindex"}).status, 0);

  const auto fix = quelm({"audit", "--fix", "--json"});
  ASSERT_EQ(fix.status, 0) << fix.err;
  const auto j = util::Json::parse(fix.out);
  EXPECT_EQ(j["key_names"].size(), 3u) << fix.out;
  EXPECT_EQ(util::dump(j["renamed"][0]["to"]), "\"Raw/chart-redacted.png\"") << fix.out;
  EXPECT_EQ(util::dump(j["renamed"][1]["to"]), "\"Raw/dir-redacted/inner.md\"") << fix.out;
  EXPECT_EQ(util::dump(j["renamed"][2]["to"]), "\"Raw/note-redacted.md\"") << fix.out;
  EXPECT_EQ(slurp(vault / "Raw/chart-redacted.png"), std::string("PNG\0", 4));
  EXPECT_EQ(slurp(vault / "Raw/charts.md"), "# Charts\n\n![[chart-redacted.png]]\n");
  EXPECT_FALSE(fs::exists(vault / "Raw" / ("dir-" + kKey)));
  EXPECT_EQ(slurp(vault / "Raw/note-redacted.md"), "# Keyed\n\nGardening.\n");
  // The link leads to the renamed note; the code span keeps its text,
  // redacted by the content fix that follows.
  const std::string other = slurp(vault / "Raw/other.md");
  EXPECT_TRUE(
      other.starts_with("# Other\n\nSee [[note-redacted|the note]] and `[[note-<<SECRET:github-token#"))
      << other;
  const auto links = quelm({"links", "Raw/note-redacted.md", "--json"});
  EXPECT_NE(links.out.find(R"("backlinks":[{"path":"Raw/other.md","name":"note-redacted")"),
            std::string::npos)
      << links.out;
  EXPECT_NE(quelm({"list"}).out.find("Raw/dir-redacted/inner.md"), std::string::npos);
  const auto again = quelm({"audit"});
  EXPECT_EQ(again.out.find("key-in-name"), std::string::npos) << again.out;
  expect_nothing_readable({kTell});
}

// import: a text attachment is redacted like a note, a binary one copied
// byte for byte; one named with a key is copied under a neutral name and
// the note's link follows it. audit reads text attachments too.
TEST_F(KeyNames, ImportedAttachmentsCarryNoKeyAndLinksStayWhole) {
  const fs::path src = t.path / "src";
  const std::string binary = std::string("PNG\0\x01\x02 ", 7) + kKey;
  spit(src / "note.md",
       "# Note\n\n![[app.env]]\n![[chart-" + kKey + ".png]]\n[cfg](files/conf-" + kKey + ".txt)\n");
  spit(src / "app.env", kAssigned + "\nPLAIN=1\n");
  spit(src / ("chart-" + kKey + ".png"), binary);
  spit(src / "files" / ("conf-" + kKey + ".txt"), "colour = blue\n");
  const auto r = quelm({"import", src.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(slurp(vault / "Raw/app.env").find(kAssignedTell.substr(0, 8)), std::string::npos);
  EXPECT_TRUE(slurp(vault / "Raw/app.env").starts_with("API_KEY=<<SECRET:API_KEY#"));
  EXPECT_EQ(slurp(vault / "Raw/chart-redacted.png"), binary);  // binary: as it was
  EXPECT_EQ(slurp(vault / "Raw/files/conf-redacted.txt"), "colour = blue\n");
  const std::string note = slurp(vault / "Raw/note.md");
  EXPECT_NE(note.find("![[app.env]]\n![[chart-redacted.png]]\n[cfg](files/conf-redacted.txt)\n"),
            std::string::npos)
      << note;

  // A text file placed by hand beside the notes: audit finds its key and
  // --fix redacts it; a binary file is left as it is.
  spit(vault / "Raw/hand.env", "x\n" + kAssigned + "\n");
  const auto audit = quelm({"audit"});
  EXPECT_NE(audit.out.find("secret\tRaw/hand.env\t2\tAPI_KEY\n"), std::string::npos) << audit.out;
  EXPECT_EQ(audit.out.find("chart-redacted.png"), std::string::npos) << audit.out;
  ASSERT_EQ(quelm({"audit", "--fix"}).status, 0);
  EXPECT_TRUE(slurp(vault / "Raw/hand.env").starts_with("x\nAPI_KEY=<<SECRET:API_KEY#"));
  EXPECT_EQ(slurp(vault / "Raw/chart-redacted.png"), binary);
  expect_nothing_readable({kTell, kAssignedTell}, {src, vault / "Raw/chart-redacted.png"});
  // The source tree is the user's: untouched.
  EXPECT_EQ(slurp(src / "app.env"), kAssigned + "\nPLAIN=1\n");
}

}  // namespace
