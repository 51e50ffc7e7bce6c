// The progress line of long work: drawn on a terminal's standard error,
// erased at the end, and nowhere else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "testing/program.h"
#include "testing/terminal.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::run_at_terminal;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::TerminalStream;

class ProgressLine : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path vault = tmp.path / "vault";
  fs::path index = tmp.path / "cache" / "index.db";
  fs::path source = tmp.path / "elsewhere";
  std::map<std::string, std::string> env{{"VORNA_VAULT", vault.string()},
                                         {"VORNA_VAULT_INDEX", index.string()}};

  void SetUp() override {
    for (const fs::path& dir : {vault / "Raw", source / "sub"}) fs::create_directories(dir);
    for (int i = 0; i < 30; ++i) {
      std::ofstream(vault / "Raw" / ("n" + std::to_string(i) + ".md"))
          << "# Note " << i << "\n\nsee [[Note 1]]\n";
      std::ofstream(source / "sub" / ("s" + std::to_string(i) + ".md")) << "# Source " << i << "\n\nwords\n";
    }
  }

  // The same command with no terminal anywhere.
  testing_support::ProgramResult plain(const std::vector<std::string>& args) {
    ProgramRun r{.args = args};
    for (const auto& [k, v] : env) r.env[k] = v;
    return run_program(r);
  }
};

// Each phase is drawn as "\r<done>/<total> <phase>…\x1b[K" and the last thing
// written is the erasing "\r\x1b[K".
void expect_drawn_and_erased(const testing_support::ProgramResult& r, const std::string& phase) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("/30 " + phase), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.starts_with("\r")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\r\x1b[K")) << r.err;
}

TEST_F(ProgressLine, ReindexAndImportDrawOnlyOnATerminal) {
  const auto at_terminal = run_at_terminal({"reindex", "--all"}, env, tmp.path, TerminalStream::error);
  expect_drawn_and_erased(at_terminal, "writing notes");
  const auto piped = plain({"reindex", "--all"});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(at_terminal.out, piped.out);

  const std::vector<std::string> dry{"import", source.string(), "--dry-run"};
  const auto dry_terminal = run_at_terminal(dry, env, tmp.path, TerminalStream::error);
  expect_drawn_and_erased(dry_terminal, "reading notes");
  const auto dry_piped = plain(dry);
  EXPECT_EQ(dry_piped.err, "");
  EXPECT_EQ(dry_terminal.out, dry_piped.out);

  const auto imported = run_at_terminal({"import", source.string()}, env, tmp.path, TerminalStream::error);
  expect_drawn_and_erased(imported, "writing notes");
  EXPECT_TRUE(fs::exists(vault / "Raw" / "sub" / "s0.md"));
}

}  // namespace
