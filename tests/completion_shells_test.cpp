// The completion scripts run in their shells: a note path with a space
// completes whole, typed plainly, with a backslash or inside a quote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
namespace fs = std::filesystem;

namespace {

bool have(const char* shell) {
  return fs::exists(fs::path("/usr/bin") / shell) || fs::exists(fs::path("/bin") / shell);
}

class CompletionShells : public testing_support::VaultTest {
 protected:
  fs::path bin = tmp.path / "bin";

  void SetUp() override {
    for (const char* rel : {"Raw/Meeting Notes.md", "Raw/meeting-minutes.md", "Wiki/Concepts/other.md"}) {
      fs::create_directories((vault / rel).parent_path());
      std::ofstream(vault / rel) << "x\n";
    }
    ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
    // The scripts call the program by name.
    fs::create_directories(bin);
    fs::create_symlink(fs::absolute(QUELM_BINARY), bin / "vorna-quelm");
  }
  // The script for `shell`, written to a file.
  fs::path script(const std::string& shell) {
    const auto made = run_in_vault({"completion", shell});
    EXPECT_EQ(made.status, 0) << made.err;
    const fs::path p = tmp.path / ("completion." + shell);
    std::ofstream(p) << made.out;
    return p;
  }
  ProgramResult shell(const std::string& name, std::vector<std::string> args) {
    const char* path = std::getenv("PATH");
    return run_program({.args = std::move(args),
                        .env = {{"VORNA_VAULT", vault.string()},
                                {"VORNA_VAULT_INDEX", index.string()},
                                {"HOME", tmp.path.string()},
                                {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}},
                        .program = "/usr/bin/env",
                        .argv0 = name});
  }
};

TEST_F(CompletionShells, EachScriptPassesItsShellsSyntaxCheck) {
  for (const char* name : {"bash", "zsh", "fish"}) {
    if (!have(name)) continue;
    const auto r = shell("env", {name, "-n", script(name).string()});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  }
}

TEST_F(CompletionShells, BashQuotesPathsWithSpaces) {
  const std::string file = script("bash").string();
  struct Case {
    std::vector<std::string> words;  // after the program name
    std::string replies;  // one a line
  };
  const Case cases[] = {
      {{"read", "Raw/Meeting"}, "Raw/Meeting\\ Notes.md\n"},
      {{"read", "Raw/Meeting\\ N"}, "Raw/Meeting\\ Notes.md\n"},
      {{"read", "\"Raw/Meeting N"}, "Raw/Meeting Notes.md\n"},  // inside a quote: the shell closes it
      {{"read", "'Raw/Mee"}, "Raw/Meeting Notes.md\n"},
      {{"links", "Raw/m"}, "Raw/meeting-minutes.md\n"},
      {{"mv", "Raw/"}, "Raw/Meeting\\ Notes.md\nRaw/meeting-minutes.md\n"},
      {{"note", "t", "--overwrite", "Raw/Meeting\\ "}, "Raw/Meeting\\ Notes.md\n"},
      {{"links", "--graph", "--around", "Raw/Meeting\\ "}, "Raw/Meeting\\ Notes.md\n"},
      {{"read", "Nothing"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    std::vector<std::string> args = {
        "bash", "-c",
        "source \"$0\"; COMP_WORDS=(vorna-quelm \"$@\"); COMP_CWORD=$#; "
        "_vorna_quelm; for r in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$r\"; done",
        file};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const auto r = shell("env", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.replies);
  }
}

// zsh's compadd quotes what it inserts; the script must hand it the path
// the typed word means. compadd is stood in for to see what it is given.
TEST_F(CompletionShells, ZshAndFishUndoTheQuotingOfTheTypedWord) {
  if (have("zsh")) {
    const std::string file = script("zsh").string();
    for (const char* typed : {"Raw/Meeting", "Raw/Meeting\\ N", "Raw/Meeting' 'N"}) {
      const auto r = shell("env", {"zsh", "-fc",
                                   "compdef() { :; }; compadd() { print -r -- \"$@\"; }; source \"$0\"; "
                                   "words=(vorna-quelm read \"$1\"); CURRENT=3; _vorna_quelm",
                                   file, typed});
      EXPECT_EQ(r.out, "-- Raw/Meeting Notes.md\n") << typed << ": " << r.err;
    }
  }
  if (have("fish")) {
    const std::string file = script("fish").string();
    for (const char* typed : {"Raw/Meeting", "Raw/Meeting\\\\ N", "\\\"Raw/Meeting N"}) {
      const auto r =
          shell("env", {"fish", "-c", "source " + file + "; complete -C \"vorna-quelm read " + typed + "\""});
      EXPECT_EQ(r.out, "Raw/Meeting Notes.md\n") << typed << ": " << r.err;
    }
  }
}

}  // namespace
