#pragma once
// Runs the built program as a user would: arguments, environment, standard
// input in; exit status, standard output and standard error out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace testing_support {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
  int signal = 0;  // the signal that ended the process, 0 when it exited
  bool timed_out = false;  // killed (SIGKILL) because `timeout` ran out
  double seconds = 0;  // wall-clock time from start to end
};

struct ProgramRun {
  std::vector<std::string> args;
  // Variables to set (a nullopt value removes the variable).
  std::map<std::string, std::optional<std::string>> env;
  std::string input;
  std::string program = QUELM_BINARY;
  std::optional<std::string> argv0;  // defaults to program
  std::optional<std::filesystem::path> cwd;
  // Kill the process with SIGKILL when it runs longer than this.
  std::optional<std::chrono::microseconds> timeout;
  // File-size limit (RLIMIT_FSIZE) for the process, in bytes. SIGXFSZ is
  // ignored, so a write past the limit fails with EFBIG.
  std::optional<rlim_t> file_size_limit;
};

inline ProgramResult run_program(const ProgramRun& r) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec, so that programs started from other threads at the same
  // time do not inherit (and hold open) this run's pipes.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return {};
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : r.env) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{r.argv0.value_or(r.program)};
  argv_strings.insert(argv_strings.end(), r.args.begin(), r.args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (r.file_size_limit) {
      const rlimit lim{*r.file_size_limit, *r.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      signal(SIGXFSZ, SIG_IGN);
    }
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (r.cwd && chdir(r.cwd->c_str()) != 0) _exit(127);
    execve(r.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  ProgramResult res;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (r.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  bool killed = false;
  // Milliseconds left before the time limit (-1: none); kills the process
  // once it has run out.
  auto time_left = [&]() -> int {
    if (!r.timeout || killed) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(started + *r.timeout - Clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      return -1;
    }
    return static_cast<int>((left.count() + 999) / 1000);
  };
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    if (killed && in_fd >= 0) {
      close(in_fd);
      in_fd = -1;
      fds.pop_back();
    }
    const int wait_ms = time_left();
    if (poll(fds.data(), fds.size(), wait_ms) <= 0) continue;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in_fd) {
        ssize_t n = write(in_fd, r.input.data() + written, r.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || written == r.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        if (p.fd == out_pipe[0])
          out_open = false;
        else
          err_open = false;
      } else {
        (p.fd == out_pipe[0] ? res.out : res.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int st = 0;
  // The streams may close before the process ends: keep the time limit.
  while (waitpid(pid, &st, r.timeout && !killed ? WNOHANG : 0) == 0) {
    if (time_left() >= 0) usleep(1000);
  }
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  res.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  res.timed_out = killed;
  res.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return res;
}

}  // namespace testing_support

namespace testing_support {

// Every regular file below `dir` (links not followed), hidden ones included.
inline std::vector<std::filesystem::path> files_under(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) found.push_back(it->path());
  }
  return found;
}

// A count from the environment (for longer stress runs), else `fallback`.
inline long env_count(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end && *end == '\0' && n > 0 ? n : fallback;
}

}  // namespace testing_support

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>

namespace testing_support {

// SQLite's own verdict on an index file: "ok" when the database is sound,
// else its complaint (or the open error).
inline std::string index_integrity(const std::filesystem::path& db_path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string e = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return e;
  }
  sqlite3_busy_timeout(db, 5000);
  std::string verdict;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!verdict.empty()) verdict += "; ";
      verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  } else {
    verdict = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return verdict;
}

}  // namespace testing_support
#endif

#if __has_include(<nlohmann/json.hpp>)
#include <set>

#include <nlohmann/json.hpp>

namespace testing_support {

// The paths of the notes in the output of `list --json`.
inline std::set<std::string> listed_paths(const std::string& list_json) {
  std::set<std::string> paths;
  for (const auto& note : nlohmann::json::parse(list_json)) paths.insert(note["path"].get<std::string>());
  return paths;
}

// What `got` has that `want` lacks and the other way round, for messages.
inline std::string set_difference_text(const std::set<std::string>& got, const std::set<std::string>& want) {
  std::string text;
  for (const auto& p : got) {
    if (!want.contains(p)) text += " extra " + p;
  }
  for (const auto& p : want) {
    if (!got.contains(p)) text += " missing " + p;
  }
  return text;
}

// A temporary vault and index, and the program run against them.
class VaultTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path vault = tmp.path / "vault";
  std::filesystem::path index = tmp.path / "cache" / "vault-index.db";

  ProgramResult run_in_vault(std::vector<std::string> args,
                             std::optional<std::string> index_env = std::nullopt) {
    ProgramRun r;
    r.args = std::move(args);
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index_env.value_or(index.string())}};
    return run_program(r);
  }
};

}  // namespace testing_support
#endif
