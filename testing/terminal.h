#pragma once
// Runs the built program with one of its standard streams a terminal (the
// slave side of a pseudo-terminal), as when a person types the command.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/program.h"

namespace testing_support {

enum class TerminalStream { input, error };

// The stream that is not the terminal goes to a file (output and error) or
// reads nothing (input). What the program writes to a terminal's standard
// error comes back in `err`, control codes and all. `typed` is typed at a
// terminal input, lines ending in line feeds, then an end of file (^D).
inline ProgramResult run_at_terminal(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::filesystem::path& dir, TerminalStream terminal,
                                     const std::string& typed = "") {
  ProgramResult res;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return res;
  const std::string slave_name = ptsname(master);
  const std::filesystem::path out = dir / "tty.out", err = dir / "tty.err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e =
        terminal == TerminalStream::error ? slave : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int i = terminal == TerminalStream::input ? slave : ::open("/dev/null", O_RDONLY);
    if (slave < 0 || o < 0 || e < 0 || i < 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    unsetenv("VISUAL");
    std::vector<std::string> all{QUELM_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(QUELM_BINARY, argv.data());
    _exit(127);
  }
  if (!typed.empty()) {
    const std::string keys = typed + "\x04";
    for (std::size_t at = 0; at < keys.size();) {
      const ssize_t n = ::write(master, keys.data() + at, keys.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  }
  // Reading the master side until the slave is closed everywhere (EIO)
  // also keeps a chatty program from filling the terminal's buffer.
  std::string from_terminal;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      from_terminal.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  res.out = slurp(out);
  res.err = terminal == TerminalStream::error ? from_terminal : slurp(err);
  return res;
}

}  // namespace testing_support
