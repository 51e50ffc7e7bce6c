// doctor: where the vault and index are and whether they agree.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

class Doctor : public testing_support::VaultTest {
 protected:
  ProgramResult run(std::vector<std::string> args, std::optional<std::string> index_env = std::nullopt) {
    args.insert(args.begin(), "doctor");
    return run_in_vault(std::move(args), std::move(index_env));
  }
  void notes(int from, int to) {
    fs::create_directories(vault / "Raw");
    for (int i = from; i < to; ++i) std::ofstream(vault / "Raw" / ("n" + std::to_string(i) + ".md")) << "x";
  }
  void reindex() { ASSERT_EQ(run_in_vault({"reindex", "--all"}).status, 0); }
  std::string head(const std::string& state) {
    return "vault root   " + vault.string() + "\n             " + state + "\nindex        " + index.string() +
           "\n";
  }
};

TEST_F(Doctor, NoVaultAtAll) {
  auto r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, head("MISSING") + "notes        0 on disk · 0 indexed\n");
  auto j = run({"--json"});
  EXPECT_EQ(j.out, "{\"vault_root\":\"" + vault.string() +
                       "\",\"vault_root_exists\":false,\"scaffolded\":false,\"index_path\":\"" +
                       index.string() +
                       "\",\"index_exists\":true,\"notes_on_disk\":0,\"notes_indexed\":0,\"drift\":0,"
                       "\"index_error\":null}\n");
  EXPECT_FALSE(fs::exists(vault));  // doctor changes nothing in the vault
}

TEST_F(Doctor, ScaffoldStateAndDrift) {
  fs::create_directories(vault / "Raw");
  fs::create_directories(vault / "Wiki");
  EXPECT_EQ(run({}).out, head("exists, NOT scaffolded (a write will scaffold it)") +
                             "notes        0 on disk · 0 indexed\n");

  for (const char* d : {"+Inbox", "Wiki/Summaries", "Wiki/Concepts", "Wiki/Entities", "Doctrine"}) {
    fs::create_directories(vault / d);
  }
  notes(0, 10);
  reindex();
  notes(10, 12);
  const std::string drift2 = head("exists, scaffolded") + "notes        12 on disk · 10 indexed\n" +
                             "drift        2 — run `vorna quelm reindex --all` to re-derive the index\n";
  EXPECT_EQ(run({"extra", "--unknown"}).out, drift2);
  auto j = run({"--json"});
  EXPECT_NE(j.out.find("\"vault_root_exists\":true,\"scaffolded\":true,"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"notes_on_disk\":12,\"notes_indexed\":10,\"drift\":2,\"index_error\":null}"),
            std::string::npos);
}

TEST_F(Doctor, StaleRowsGiveANegativeDrift) {
  notes(0, 3);
  reindex();
  fs::remove_all(vault / "Raw");
  auto r = run({});
  EXPECT_NE(r.out.find("notes        0 on disk · 3 indexed\n"
                       "drift        -3 — run `vorna quelm reindex --all` to re-derive the index\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(run({"--json"}).out.find("\"drift\":-3,"), std::string::npos);
}

TEST_F(Doctor, IndexErrorsAreReportedNotFailed) {
  notes(0, 2);
  const std::string at = "/proc/quelm-index.db";
  auto r = run({}, at);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string error =
      "index at /proc/quelm-index.db: unable to open it. WAL mode writes -wal and -shm beside the database, "
      "so "
      "/proc must be WRITABLE — being able to read the index is not enough";
  EXPECT_EQ(r.out, "vault root   " + vault.string() +
                       "\n             exists, NOT scaffolded (a write will scaffold it)\n" +
                       "index        " + at + "\nnotes        2 on disk · 0 indexed\nindex error  " + error +
                       "\ndrift        2 — run `vorna quelm reindex --all` to re-derive the index\n");
  auto j = run({"--json"}, at);
  EXPECT_EQ(j.status, 0);
  EXPECT_NE(
      j.out.find(
          "\"index_exists\":false,\"notes_on_disk\":2,\"notes_indexed\":0,\"drift\":2,\"index_error\":\"" +
          error + "\"}\n"),
      std::string::npos)
      << j.out;
}

TEST_F(Doctor, MarkdownOutsideTheFoldersIsNamedOnStandardError) {
  notes(0, 2);
  reindex();
  const std::string report = run({}).out;
  const std::string json = run({"--json"}).out;
  for (const char* f : {"Notes/a.md", "Notes/b.md", "top.md"}) {
    fs::create_directories((vault / f).parent_path());
    std::ofstream(vault / f) << "x\n";
  }
  const std::string line =
      "vorna-quelm: 3 Markdown files lie outside the six folders, so no command sees them as notes "
      "(Notes/a.md, …) — move them into a folder such as Raw/, or move their directory out of the vault "
      "and run `vorna-quelm import <dir>`\n";
  auto r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report);  // the report itself is as it was
  EXPECT_EQ(r.err, line);
  auto j = run({"--json"});
  EXPECT_EQ(j.out, json);
  EXPECT_EQ(j.err, line);
  fs::remove(vault / "Notes/b.md");
  fs::remove(vault / "top.md");
  EXPECT_EQ(
      run({}).err,
      "vorna-quelm: 1 Markdown file lies outside the six folders, so no command sees it as a note "
      "(Notes/a.md) — move it into a folder such as Raw/, or move its directory out of the vault and run "
      "`vorna-quelm import <dir>`\n");
}

}  // namespace
