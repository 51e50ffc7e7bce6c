// Notes named as people name them: a path with or without `.md`, an
// absolute path inside the vault, or a title or file stem, for every verb
// that takes an existing note.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
namespace fs = std::filesystem;

namespace {

class NoteAddress : public testing_support::VaultTest {
 protected:
  ProgramResult run(std::vector<std::string> args) {
    return run_program(
        {.args = std::move(args),
         .env = {
             {"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}, {"VISUAL", "true"}}});
  }
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  // A note with a space in its name, one titled apart from its file name,
  // and two notes answering to "Other".
  void small_vault() {
    write("Raw/Meeting Notes.md", "---\ntitle: Weekly Sync\n---\n\nsee [[Scaling Laws]]\n");
    write("Wiki/Concepts/scaling-laws.md", "---\ntitle: Scaling Laws\n---\n\nbody\n");
    write("Raw/other.md", "---\ntitle: Other\n---\n\nraw other\n");
    write("Wiki/Concepts/other.md", "---\ntitle: Other\n---\n\nconcept other\n");
    ASSERT_EQ(run({"reindex"}).status, 0);
  }
};

TEST_F(NoteAddress, EveryVerbFindsTheNoteByPathTitleOrStem) {
  small_vault();
  const std::string abs = (vault / "Raw/Meeting Notes.md").string();
  const std::string names[] = {
      "Raw/Meeting Notes.md", " Raw/Meeting Notes ", abs, abs.substr(0, abs.size() - 3), "Weekly Sync",
      "weekly-sync",          "meeting notes",  // the stem
      "./Raw/Meeting Notes",
  };
  const std::string text = slurp(vault / "Raw/Meeting Notes.md");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto read = run({"read", name});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, text);
    auto links = run({"links", name});
    EXPECT_EQ(links.out, "out\tScaling Laws\tWiki/Concepts/scaling-laws.md\tlinks_to\n") << links.err;
    auto rm = run({"rm", name, "--dry-run"});
    EXPECT_EQ(rm.out.substr(0, rm.out.find('\n')), "trash\tRaw/Meeting Notes.md\t.trash/Raw/Meeting Notes.md")
        << rm.err;
    auto mv = run({"mv", name, "Raw/sync.md", "--dry-run"});
    EXPECT_EQ(mv.out, "move\tRaw/Meeting Notes.md\tRaw/sync.md\n") << mv.err;
    auto edit = run({"edit", name});
    EXPECT_EQ(edit.err, "vorna-quelm: no change to Raw/Meeting Notes.md — nothing written\n");
  }
  // The new path of mv may be absolute inside the vault too.
  auto mv = run({"mv", "Scaling Laws", (vault / "Wiki/Concepts/laws.md").string()});
  ASSERT_EQ(mv.status, 0) << mv.err;
  EXPECT_TRUE(fs::exists(vault / "Wiki/Concepts/laws.md"));
  EXPECT_EQ(run({"read", "laws"}).out, slurp(vault / "Wiki/Concepts/laws.md"));
}

TEST_F(NoteAddress, ANameSeveralNotesAnswerToListsThemAndChangesNothing) {
  small_vault();
  const std::string listed =
      "vorna-quelm: \"other\" names 2 notes — give one of their "
      "paths:\nRaw/other.md\nWiki/Concepts/other.md\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"read", "other"},
                                               {"links", "other"},
                                               {"rm", "other"},
                                               {"mv", "other", "Raw/moved.md"},
                                               {"edit", "other"}}) {
    SCOPED_TRACE(args[0]);
    auto r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, listed);
  }
  EXPECT_TRUE(fs::exists(vault / "Raw/other.md"));
  EXPECT_TRUE(fs::exists(vault / "Wiki/Concepts/other.md"));
  EXPECT_FALSE(fs::exists(vault / "Raw/moved.md"));
  // A path still names one of them.
  EXPECT_EQ(run({"read", "Raw/other"}).out, slurp(vault / "Raw/other.md"));
}

TEST_F(NoteAddress, TextsNamingNoNoteFailAsAPathDoes) {
  small_vault();
  const std::string nf =
      ": run `vorna quelm list` to see what exists, or `vorna quelm search <query>` to find it\n";
  const std::string esc =
      " escapes the vault: give a vault-relative path such as `Raw/note.md` (see `vorna quelm list`)\n";
  const std::string outside = (tmp.path / "elsewhere.md").string();
  std::ofstream(outside) << "outside\n";
  struct Case {
    std::string name;
    std::string err;
  };
  const Case cases[] = {
      {"No Such Title", "vorna-quelm: no vault note at \"No Such Title\"" + nf},
      {"Raw", "vorna-quelm: no vault note at \"Raw\"" + nf},
      {(vault / "Raw/nope.md").string(),
       "vorna-quelm: no vault note at \"" + (vault / "Raw/nope.md").string() + "\"" + nf},
      {outside, "vorna-quelm: path \"" + outside + "\"" + esc},
      {(vault / "../elsewhere.md").string(),
       "vorna-quelm: path \"" + (vault / "../elsewhere.md").string() + "\"" + esc},
      {"../elsewhere", "vorna-quelm: path \"../elsewhere\"" + esc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* verb : {"read", "links"}) {
      auto r = run({verb, c.name});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  // A note gone from the disk but still in the index is no answer.
  fs::remove(vault / "Raw/other.md");
  EXPECT_EQ(run({"read", "other"}).out, slurp(vault / "Wiki/Concepts/other.md"));
}

TEST_F(NoteAddress, AFailedLookupMakesNoIndex) {
  write("Raw/a.md", "a\n");
  auto r = run({"read", "Missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(index));
}

}  // namespace
