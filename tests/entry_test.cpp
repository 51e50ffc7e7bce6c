// The program's entry: help, description, dispatch, failure lines.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/app.h"
#include "cli/verb_table.h"
#include "testing/program.h"

using testing_support::run_program;
using testing_support::TempDir;

namespace {

const std::string kDescribe = std::string(cli::kDescription) + "\n";

// Help, --describe, --version, unknown verbs and `path` are checked by the
// transcripts in tests/transcripts/; help.txt holds the help text once.

// Every way of asking for help prints what `--help` prints (help.txt), on
// standard error only; without arguments it is a usage failure.
TEST(Entry, EveryWayOfAskingGivesTheSameHelp) {
  const auto help = run_program({.args = {"--help"}});
  ASSERT_EQ(help.status, 0);
  ASSERT_TRUE(help.err.starts_with("vorna-quelm — Second Brain vault module for vorna\n")) << help.err;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{}, 2},
      {{"-h"}, 0},
      {{"note", "t", "--tags", "-h"}, 0},
      {{"bogus", "--help"}, 0},
      {{"--version", "-h"}, 0},
  };
  for (const Case& c : cases) {
    const auto r = run_program({.args = c.args});
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, help.err) << shown;
  }
}

TEST(Entry, QuelmClipNameSwitchesModeOnlyForTheExactName) {
  EXPECT_TRUE(cli::is_quelm_clip_name("quelm-clip"));
  EXPECT_TRUE(cli::is_quelm_clip_name("/usr/local/bin/quelm-clip"));
  EXPECT_FALSE(cli::is_quelm_clip_name("quelm-clip.exe"));
  EXPECT_FALSE(cli::is_quelm_clip_name("Quelm-clip"));
  EXPECT_FALSE(cli::is_quelm_clip_name("vorna-quelm"));
  EXPECT_FALSE(cli::is_quelm_clip_name(""));
  // Under another name the verb mode answers --describe.
  auto r = run_program({.args = {"--describe"}, .argv0 = std::string("/x/quelm-clip.sh")});
  EXPECT_EQ(r.out, kDescribe);
}

class ReadVerb : public ::testing::Test {
 protected:
  TempDir t;
  std::filesystem::path vault = t.path / "vault";
  void SetUp() override {
    std::filesystem::create_directories(vault / "Raw");
    write("Raw/lf.md", "line\n");
    write("Raw/nolf.md", "no line feed");
    write("Raw/empty.md", "");
    write("Raw/bad.md", "bad \xff byte\n");
    write(t.path / "outside.md", "secret outside\n");
    std::filesystem::create_symlink(t.path / "outside.md", vault / "Raw" / "link.md");
  }
  void write(const std::filesystem::path& rel, const std::string& text) {
    std::ofstream(rel.is_absolute() ? rel : vault / rel, std::ios::binary) << text;
  }
  testing_support::ProgramResult read(std::vector<std::string> args) {
    args.insert(args.begin(), "read");
    return run_program(
        {.args = args,
         .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", (t.path / "index.db").string()}}});
  }
};

TEST_F(ReadVerb, PrintsNotesWithExactlyOneFinalLineFeed) {
  EXPECT_EQ(read({"Raw/lf.md"}).out, "line\n");
  EXPECT_EQ(read({"Raw/nolf.md"}).out, "no line feed\n");
  EXPECT_EQ(read({"Raw/empty.md"}).out, "\n");
  EXPECT_EQ(read({"  Raw/lf.md \t"}).out, "line\n");
  EXPECT_EQ(read({"./Raw/lf.md", "Raw/nolf.md"}).out, "line\n");
}

TEST_F(ReadVerb, JsonKeepsThePathAsGiven) {
  auto r = read({" Raw/nolf.md", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\"path\":\" Raw/nolf.md\",\"text\":\"no line feed\"}\n");
  EXPECT_EQ(read({"Raw/empty.md", "--json"}).out, "{\"path\":\"Raw/empty.md\",\"text\":\"\"}\n");
}

TEST_F(ReadVerb, Failures) {
  const std::string esc =
      " escapes the vault: give a vault-relative path such as `Raw/note.md` (see `vorna quelm list`)\n";
  const std::string nf =
      ": run `vorna quelm list` to see what exists, or `vorna quelm search <query>` to find it\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{},
       2,
       "vorna-quelm: a vault-relative path is required — e.g. `vorna quelm read Raw/some-note.md` (paths "
       "come "
       "from `vorna quelm search`)\n"},
      {{"../outside.md"}, 1, "vorna-quelm: path \"../outside.md\"" + esc},
      {{"Raw/../../outside.md"}, 1, "vorna-quelm: path \"Raw/../../outside.md\"" + esc},
      // An absolute path inside the vault is read (tests/note_address_test.cpp).
      {{(t.path / "outside.md").string()},
       1,
       "vorna-quelm: path \"" + (t.path / "outside.md").string() + "\"" + esc},
      {{"   "}, 1, "vorna-quelm: path \"\"" + esc},
      {{"Raw/link.md"}, 1, "vorna-quelm: path \"Raw/link.md\"" + esc},
      {{"Raw/missing.md"}, 1, "vorna-quelm: no vault note at \"Raw/missing.md\"" + nf},
      {{"Raw"}, 1, "vorna-quelm: no vault note at \"Raw\"" + nf},
      {{" Raw/bad.md"}, 1, "vorna-quelm: read  Raw/bad.md: stream did not contain valid UTF-8\n"},
  };
  for (const auto& c : cases) {
    auto r = read(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ReadVerb, LinkedParentDirectoryOutsideIsRefused) {
  std::filesystem::create_directories(t.path / "elsewhere");
  write(t.path / "elsewhere" / "n.md", "x\n");
  std::filesystem::create_symlink(t.path / "elsewhere", vault / "Out");
  auto r = read({"Out/n.md"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("escapes the vault"), std::string::npos);
}

// The missing root itself is in tests/transcripts/read.txt.
TEST(ReadVerbNoVault, TraversalComesBeforeTheMissingRoot) {
  TempDir t;
  const std::string root = (t.path / "none").string();
  auto r = run_program({.args = {"read", "../x"}, .env = {{"VORNA_VAULT", root}}});
  EXPECT_NE(r.err.find("escapes the vault"), std::string::npos);
}

}  // namespace
