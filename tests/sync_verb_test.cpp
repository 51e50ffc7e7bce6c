// sync: two vaults and a bare repository in a temporary directory, each
// vault a machine. Git runs with a home of its own and a fixed identity, so
// no configuration of the user running the tests comes in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/program.h"
#include "testing/servers.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::spit;

const std::string kToken = "ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";

// The git program on PATH, for the shim that stands in for it.
std::string real_git() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "/usr/bin/git";
}

// Every Markdown file below a vault, joined: where a text may have gone.
std::string all_notes(const fs::path& vault) {
  std::string text;
  for (const auto& f : testing_support::files_under(vault)) {
    if (f.extension() == ".md" && f.string().find("/.git/") == std::string::npos &&
        f.string().find("/.trash/") == std::string::npos) {
      text += slurp(f) + "\n";
    }
  }
  return text;
}

// The conflict copies standing in a vault.
std::vector<fs::path> gitsync_copies(const fs::path& vault) {
  std::vector<fs::path> found;
  for (const auto& f : testing_support::files_under(vault)) {
    if (f.filename().string().find(" (conflict ") != std::string::npos) found.push_back(f);
  }
  return found;
}

bool has_markers(const std::string& text) {
  return text.find("<<<<<<<") != std::string::npos || text.find(">>>>>>>") != std::string::npos;
}

class SyncTest : public ::testing::Test {
 protected:
  struct Machine {
    fs::path vault;
    fs::path index;
  };
  testing_support::TempDir tmp;
  fs::path remote = tmp.path / "remote.git";
  // A's index lies inside its vault: it must still never travel.
  Machine a{tmp.path / "a", tmp.path / "a" / ".cache" / "index.db"};
  Machine b{tmp.path / "b", tmp.path / "b-index.db"};

  void SetUp() override {
    fs::create_directories(tmp.path / "home");
    ASSERT_EQ(git({"init", "-q", "--bare", remote.string()}).status, 0);
  }

  std::map<std::string, std::optional<std::string>> git_env() const {
    return {{"HOME", (tmp.path / "home").string()},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_AUTHOR_NAME", "Test"},
            {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
            {"GIT_COMMITTER_NAME", "Test"},
            {"GIT_COMMITTER_EMAIL", "test@example.invalid"}};
  }

  ProgramResult git(std::vector<std::string> args) const {
    ProgramRun r;
    r.program = real_git();
    r.args = std::move(args);
    r.env = git_env();
    return run_program(r);
  }

  ProgramResult run(const Machine& m, std::vector<std::string> args, std::string input = {},
                    std::map<std::string, std::optional<std::string>> extra = {}) const {
    ProgramRun r;
    r.args = std::move(args);
    r.input = std::move(input);
    r.env = git_env();
    r.env["VORNA_VAULT"] = m.vault.string();
    r.env["VORNA_VAULT_INDEX"] = m.index.string();
    for (auto& [k, v] : extra) r.env[k] = v;
    return run_program(r);
  }

  void sync_ok(const Machine& m, std::vector<std::string> args = {"sync"}) const {
    const auto r = run(m, args);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
  }

  // A in the remote with one note, B a clone of it; the note's path.
  std::string shared_note(const std::string& body) {
    const auto n = run(a, {"note", "Shared plan", "--folder", "raw"}, body);
    EXPECT_EQ(n.status, 0) << n.err;
    sync_ok(a, {"sync", "--init", remote.string()});
    sync_ok(b, {"sync", "--init", remote.string()});
    return "Raw/shared-plan.md";
  }

  static void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = slurp(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    spit(file, text.replace(at, from.size(), to));
  }
};

TEST_F(SyncTest, ANoteCapturedOnOneMachineIsFoundOnTheOtherAndTheIndexNeverTravels) {
  ASSERT_EQ(run(a, {"note", "Zebra crossing"}, "okapi stripes on the road\n").status, 0);
  sync_ok(a, {"sync", "--init", remote.string()});
  // B is empty: it takes the remote's notes.
  const auto joined = run(b, {"sync", "--init", remote.string(), "--json"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  const auto report = nlohmann::json::parse(joined.out);
  for (const char* member : {"committed", "pulled", "pushed", "conflicts"})
    EXPECT_TRUE(report.contains(member));
  EXPECT_NE(run(b, {"search", "okapi"}).out.find("Zebra crossing"), std::string::npos);

  // And back: a note captured on B reaches A.
  ASSERT_EQ(run(b, {"note", "Giraffe"}, "tall quokka neighbours\n").status, 0);
  sync_ok(b);
  sync_ok(a);
  EXPECT_NE(run(a, {"search", "quokka"}).out.find("Giraffe"), std::string::npos);

  ASSERT_TRUE(fs::exists(a.index));
  for (const auto& dir : {a.vault, b.vault, remote}) {
    const auto tracked = git({"-C", dir.string(), "ls-tree", "-r", "--name-only", "HEAD"});
    ASSERT_EQ(tracked.status, 0) << tracked.err;
    EXPECT_EQ(tracked.out.find(".cache/"), std::string::npos) << dir << ": " << tracked.out;
    EXPECT_EQ(tracked.out.find(".db"), std::string::npos) << dir << ": " << tracked.out;
  }
}

TEST_F(SyncTest, EditsOnBothSidesBothSurviveWithoutMarkers) {
  struct Case {
    const char* name;
    std::string a_from, a_to, b_from, b_to;
    bool copy;  // the sides touched the same line: the other's version beside it
  };
  const std::vector<Case> cases{
      {"same line", "alpha line", "alpha from A", "alpha line", "alpha from B", true},
      {"different lines", "alpha line", "alpha from A", "omega line", "omega from B", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(a.vault);
    fs::remove_all(b.vault);
    fs::remove_all(remote);
    fs::remove(b.index);
    SetUp();
    const std::string note = shared_note("alpha line\nmiddle line\n\nmore\n\nomega line\n");
    replace_in(a.vault / note, c.a_from, c.a_to);
    replace_in(b.vault / note, c.b_from, c.b_to);
    sync_ok(a);
    const auto second = run(b, {"sync", "--json"});
    ASSERT_EQ(second.status, 0) << second.err;
    sync_ok(a);
    for (const auto& m : {a, b}) {
      const std::string text = all_notes(m.vault);
      EXPECT_NE(text.find(c.a_to), std::string::npos) << m.vault;
      EXPECT_NE(text.find(c.b_to), std::string::npos) << m.vault;
      EXPECT_FALSE(has_markers(text)) << text;
    }
    const auto conflicts = nlohmann::json::parse(second.out)["conflicts"];
    EXPECT_EQ(conflicts.size(), c.copy ? 1u : 0u) << second.out;
    const auto audit = run(b, {"audit"});
    EXPECT_EQ(audit.out.find("conflict-copy\t") != std::string::npos, c.copy) << audit.out;
    if (c.copy) {
      // B's version in place, A's beside it, linked from B's.
      const std::string copy = conflicts[0]["copy"];
      EXPECT_NE(slurp(b.vault / note).find(c.b_to), std::string::npos);
      EXPECT_NE(slurp(b.vault / copy).find(c.a_to), std::string::npos);
      EXPECT_NE(slurp(b.vault / note).find("[[" + fs::path(copy).stem().string() + "]]"), std::string::npos);
      EXPECT_TRUE(fs::exists(a.vault / copy));
    }
  }
}

TEST_F(SyncTest, ADeleteOrARenameAgainstAnEditKeepsTheEdit) {
  struct Case {
    const char* name;
    bool a_first;  // which machine syncs its side first
    std::vector<std::string> a_does;  // the delete or the rename, on A; B edits
    std::string kept_at;  // where the edit must stand afterwards
  };
  const std::vector<Case> cases{
      {"delete synced first", true, {"rm", "Raw/shared-plan.md"}, "Raw/shared-plan.md"},
      {"edit synced first", false, {"rm", "Raw/shared-plan.md"}, "Raw/shared-plan.md"},
      {"rename", true, {"mv", "Raw/shared-plan.md", "Raw/renamed-plan.md"}, "Raw/renamed-plan.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(a.vault);
    fs::remove_all(b.vault);
    fs::remove_all(remote);
    fs::remove(b.index);
    SetUp();
    const std::string note = shared_note("first\nsecond\nthird\n");
    auto done = run(a, c.a_does);
    ASSERT_EQ(done.status, 0) << done.err;
    replace_in(b.vault / note, "second", "second, edited on B");
    if (c.a_first) {
      sync_ok(a);
      sync_ok(b);
    } else {
      sync_ok(b);
      sync_ok(a);
    }
    sync_ok(a);
    sync_ok(b);
    for (const auto& m : {a, b}) {
      ASSERT_TRUE(fs::exists(m.vault / c.kept_at)) << m.vault;
      EXPECT_NE(slurp(m.vault / c.kept_at).find("second, edited on B"), std::string::npos) << m.vault;
      EXPECT_FALSE(has_markers(all_notes(m.vault)));
    }
  }
}

TEST_F(SyncTest, AKeyInAHandPlacedNoteIsNeverPushed) {
  ASSERT_EQ(run(a, {"note", "Harmless"}, "nothing here\n").status, 0);
  sync_ok(a, {"sync", "--init", remote.string()});
  spit(a.vault / "Raw" / "hand-placed.md", "# Keys\n\nmy token " + kToken + "\n");

  const auto dry = run(a, {"sync", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("would stop\tRaw/hand-placed.md"), std::string::npos) << dry.out;

  const auto stopped = run(a, {"sync"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("Raw/hand-placed.md"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("audit --fix"), std::string::npos) << stopped.err;
  EXPECT_EQ(std::count(stopped.err.begin(), stopped.err.end(), '\n'), 1) << stopped.err;
  const auto history = [&] { return git({"--git-dir", remote.string(), "log", "--all", "-p"}).out; };
  EXPECT_EQ(history().find(kToken), std::string::npos);
  EXPECT_EQ(git({"-C", a.vault.string(), "log", "--all", "-p"}).out.find(kToken), std::string::npos);

  ASSERT_EQ(run(a, {"audit", "--fix"}).status, 0);
  sync_ok(a);
  EXPECT_EQ(history().find(kToken), std::string::npos);
  EXPECT_NE(history().find("<<SECRET:"), std::string::npos);
}

TEST_F(SyncTest, ADryRunChangesNothingAndAVaultNotSetUpIsTold) {
  const auto unset = run(a, {"sync"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_NE(unset.err.find("sync --init URL"), std::string::npos) << unset.err;

  shared_note("body\n");
  ASSERT_EQ(run(a, {"note", "Later"}, "text\n").status, 0);
  const auto head = git({"--git-dir", remote.string(), "rev-parse", "HEAD"}).out;
  const auto dry = run(a, {"sync", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("would commit\tRaw/later.md"), std::string::npos) << dry.out;
  EXPECT_EQ(git({"--git-dir", remote.string(), "rev-parse", "HEAD"}).out, head);
  EXPECT_NE(git({"-C", a.vault.string(), "status", "--porcelain"}).out.find("?? Raw/later.md"),
            std::string::npos);
}

TEST_F(SyncTest, TwoVaultsWithNotesJoinTheirHistories) {
  ASSERT_EQ(run(a, {"note", "From A"}, "aardvark notes\n").status, 0);
  ASSERT_EQ(run(b, {"note", "From B"}, "bandicoot notes\n").status, 0);
  sync_ok(a, {"sync", "--init", remote.string()});
  // B's .gitignore lacks A's index lines and both hold VAULT.md: neither
  // becomes a conflict copy.
  const auto joined = run(b, {"sync", "--init", remote.string(), "--json"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_TRUE(nlohmann::json::parse(joined.out)["conflicts"].empty()) << joined.out;
  sync_ok(a);
  for (const auto& m : {a, b}) {
    EXPECT_NE(run(m, {"search", "aardvark"}).out.find("From A"), std::string::npos) << m.vault;
    EXPECT_NE(run(m, {"search", "bandicoot"}).out.find("From B"), std::string::npos) << m.vault;
    EXPECT_NE(slurp(m.vault / ".gitignore").find("/.cache/index.db\n"), std::string::npos);
    EXPECT_TRUE(gitsync_copies(m.vault).empty()) << m.vault;
  }
}

TEST_F(SyncTest, SetUpFailuresSayWhatIsWrong) {
  sync_ok(a, {"sync", "--init", remote.string()});
  const auto other = run(a, {"sync", "--init", (tmp.path / "elsewhere.git").string()});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("already syncs with"), std::string::npos) << other.err;

  const fs::path empty_bin = tmp.path / "no-git";
  fs::create_directories(empty_bin);
  const auto no_git = run(b, {"sync", "--init", remote.string()}, {}, {{"PATH", empty_bin.string()}});
  EXPECT_EQ(no_git.status, 1);
  EXPECT_NE(no_git.err.find("needs git installed"), std::string::npos) << no_git.err;

  // A set-up that failed before its first commit takes another remote.
  const auto wrong = run(b, {"sync", "--init", (tmp.path / "missing.git").string()});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("git fetch: fatal: "), std::string::npos) << wrong.err;
  sync_ok(b, {"sync", "--init", remote.string()});
}

// `git daemon` serving the test's directory on a loopback port, pushes
// allowed; stopped (with the children it started) when the object goes.
class GitDaemon {
 public:
  GitDaemon(const std::string& git, const fs::path& base, char** env)
      : port_(testing_support::closed_port()) {
    std::vector<std::string> words{git,
                                   "daemon",
                                   "--reuseaddr",
                                   "--listen=127.0.0.1",
                                   "--port=" + std::to_string(port_),
                                   "--base-path=" + base.string(),
                                   "--export-all",
                                   "--enable=receive-pack",
                                   base.string()};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&pid_, git.c_str(), nullptr, &attr, argv.data(), env) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
  }
  ~GitDaemon() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  GitDaemon(const GitDaemon&) = delete;
  GitDaemon& operator=(const GitDaemon&) = delete;
  std::string url(const std::string& repo) const {
    return "git://127.0.0.1:" + std::to_string(port_) + "/" + repo;
  }
  bool started() const { return pid_ > 0; }

 private:
  int port_;
  pid_t pid_ = -1;
};

TEST_F(SyncTest, VaultsSyncOverTheNetworkThroughGitDaemon) {
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : git_env()) env_strings.push_back(k + "=" + *v);
  env_strings.push_back("PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"));
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  GitDaemon daemon(real_git(), tmp.path, envp.data());
  ASSERT_TRUE(daemon.started());
  const std::string url = daemon.url("remote.git");
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = git({"ls-remote", url}).status == 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up) << "git daemon did not answer at " << url;

  ASSERT_EQ(run(a, {"note", "Over the wire"}, "narwhal signals\n").status, 0);
  sync_ok(a, {"sync", "--init", url});
  sync_ok(b, {"sync", "--init", url});
  EXPECT_NE(run(b, {"search", "narwhal"}).out.find("Over the wire"), std::string::npos);
  ASSERT_EQ(run(b, {"note", "Reply"}, "walrus answers\n").status, 0);
  sync_ok(b);
  sync_ok(a);
  EXPECT_NE(run(a, {"search", "walrus"}).out.find("Reply"), std::string::npos);
}

TEST_F(SyncTest, ARebaseLeftInProgressIsGivenUpAndTheSidesMerged) {
  const std::string note = shared_note("alpha line\nomega line\n");
  replace_in(b.vault / note, "alpha line", "alpha from B");
  sync_ok(b);
  replace_in(a.vault / note, "alpha line", "alpha from A");
  const std::string dir = a.vault.string();
  ASSERT_EQ(git({"-C", dir, "commit", "-q", "-am", "edit by hand"}).status, 0);
  ASSERT_EQ(git({"-C", dir, "fetch", "-q", "origin"}).status, 0);
  const auto branch = git({"-C", dir, "symbolic-ref", "--short", "HEAD"}).out;
  ASSERT_NE(git({"-C", dir, "rebase", "origin/" + branch.substr(0, branch.size() - 1)}).status, 0);
  ASSERT_TRUE(fs::exists(a.vault / ".git" / "rebase-merge") || fs::exists(a.vault / ".git" / "rebase-apply"));

  const auto r = run(a, {"sync"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("finish\ta rebase in progress"), std::string::npos) << r.out;
  sync_ok(b);
  for (const auto& m : {a, b}) {
    const std::string text = all_notes(m.vault);
    EXPECT_NE(text.find("alpha from A"), std::string::npos) << m.vault;
    EXPECT_NE(text.find("alpha from B"), std::string::npos) << m.vault;
    EXPECT_FALSE(has_markers(text)) << text;
  }
}

// A stand-in for git that runs the real one. At the step named by
// QUELM_KILL_AT it kills the sync that started it, after the step (before
// it when QUELM_KILL_BEFORE is set). With QUELM_RACE set to another vault,
// that vault pushes first, once, just before the sync pushes.
void write_git_shim(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path shim = dir / "git";
  const std::string git = "'" + real_git() + "'";
  spit(shim,
       "#!/bin/sh\n"
       "if [ \"$3\" = push ] && [ -n \"$QUELM_RACE\" ] && [ ! -e \"$QUELM_RACE.raced\" ]; then\n"
       "  touch \"$QUELM_RACE.raced\"; " +
           git +
           " -C \"$QUELM_RACE\" push -q origin HEAD\n"
           "fi\n"
           "if [ \"$3\" = \"$QUELM_KILL_AT\" ] && [ -n \"$QUELM_KILL_BEFORE\" ]; then kill -9 $PPID; exit 1; "
           "fi\n" +
           git +
           " \"$@\"\n"
           "rc=$?\n"
           "if [ \"$3\" = \"$QUELM_KILL_AT\" ]; then kill -9 $PPID; fi\n"
           "exit $rc\n");
  fs::permissions(shim, fs::perms::owner_all);
}

// PATH with the shim first.
std::string shim_path(const fs::path& shims) {
  return shims.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
}

TEST_F(SyncTest, APushRefusedBecauseTheRemoteMovedOnIsMergedAndSentAgain) {
  shared_note("body\n");
  ASSERT_EQ(run(b, {"note", "Raced in"}, "capybara notes\n").status, 0);
  ASSERT_EQ(git({"-C", b.vault.string(), "add", "-A"}).status, 0);
  ASSERT_EQ(git({"-C", b.vault.string(), "commit", "-q", "-m", "by hand"}).status, 0);
  ASSERT_EQ(run(a, {"note", "Sent after"}, "axolotl notes\n").status, 0);
  const fs::path shims = tmp.path / "shims";
  write_git_shim(shims);

  const auto r =
      run(a, {"sync", "--json"}, {}, {{"PATH", shim_path(shims)}, {"QUELM_RACE", b.vault.string()}});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(b.vault.string() + ".raced"));
  EXPECT_EQ(nlohmann::json::parse(r.out)["pushed"], 2) << r.out;  // A's commit and the merge
  sync_ok(b);
  EXPECT_NE(run(a, {"search", "capybara"}).out.find("Raced in"), std::string::npos);
  EXPECT_NE(run(b, {"search", "axolotl"}).out.find("Sent after"), std::string::npos);
}

TEST_F(SyncTest, ASyncKilledAtAnyStepIsFinishedByTheNext) {
  struct Case {
    const char* step;
    bool before;
  };
  const std::vector<Case> cases{
      {"commit", false}, {"fetch", false}, {"merge", false}, {"push", true}, {"push", false}};
  const fs::path shims = tmp.path / "shims";
  write_git_shim(shims);
  const std::string path = shim_path(shims);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.before ? " (before)" : " (after)"));
    fs::remove_all(a.vault);
    fs::remove_all(b.vault);
    fs::remove_all(remote);
    fs::remove(b.index);
    SetUp();
    const std::string note = shared_note("alpha line\nomega line\n");
    // Both sides change one line, and A captures a new note.
    replace_in(b.vault / note, "alpha line", "alpha from B");
    sync_ok(b);
    replace_in(a.vault / note, "alpha line", "alpha from A");
    ASSERT_EQ(run(a, {"note", "Fresh idea"}, "pangolin thoughts\n").status, 0);

    const auto killed =
        run(a, {"sync"}, {},
            {{"PATH", path},
             {"QUELM_KILL_AT", c.step},
             {"QUELM_KILL_BEFORE", c.before ? std::optional<std::string>("1") : std::nullopt}});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    // Killed after git merged with a conflict, the merge is left half done.
    EXPECT_EQ(fs::exists(a.vault / ".git" / "MERGE_HEAD"), std::string(c.step) == "merge");

    sync_ok(a);
    EXPECT_FALSE(fs::exists(a.vault / ".git" / "MERGE_HEAD"));
    EXPECT_TRUE(git({"-C", a.vault.string(), "status", "--porcelain"}).out.empty());
    sync_ok(b);
    for (const auto& m : {a, b}) {
      const std::string text = all_notes(m.vault);
      EXPECT_NE(text.find("alpha from A"), std::string::npos) << m.vault;
      EXPECT_NE(text.find("alpha from B"), std::string::npos) << m.vault;
      EXPECT_FALSE(has_markers(text)) << text;
    }
    EXPECT_NE(run(b, {"search", "pangolin"}).out.find("Fresh idea"), std::string::npos);
  }
}

}  // namespace
