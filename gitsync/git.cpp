/*
 * Runs the git program as a child process through posix_spawnp with an argument vector, feeding
 * its standard input and collecting its output and errors over three pipes that one poll loop
 * serves together. Git::ok builds on Git::run by turning a non-zero exit status into a one-line
 * message from complaint, which prefers git's first fatal or error line, falls back to its last
 * line, and passes the result through the secret redactor. first_line and split_nul cut git's
 * output into the pieces callers read.
 */
#include "gitsync/git.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "secrets/redact.h"

// Handed to posix_spawnp so the child inherits this process's environment unchanged.
extern char** environ;

namespace gitsync {

namespace {

// Closes the descriptors it holds when it goes out of scope.
struct Pipes {
  std::array<int, 6> fds{-1, -1, -1, -1, -1, -1};
  ~Pipes() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Resetting the slot to -1 keeps the destructor and the poll loop from touching a descriptor
  // already closed.
  void close(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
};

// The last non-blank line of git's complaint.
std::string last_line(std::string_view text) {
  // Trailing line feeds, carriage returns and spaces go first, so "fatal: x\n\n" yields "fatal: x"
  // rather than an empty last line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const auto nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

// git's first "fatal:" or "error:" line: what went wrong, before the advice
// that follows it.
std::string first_fatal(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Only a prefix at the very start of a line counts; everything after the first such line is
    // ignored.
    if (line.starts_with("fatal: ") || line.starts_with("error: ")) return std::string(line);
    start = end + 1;
  }
  return {};
}

}  // namespace

std::expected<GitOutput, std::string> Git::run(const std::vector<std::string>& args,
                                               std::string_view input) const {
  // `-C <dir>` comes before the caller's arguments so git works in the vault whatever this
  // process's current directory is.
  std::vector<std::string> words{program_, "-C", dir_.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // 0/1: standard input, 2/3: output, 4/5: errors (read end, write end).
  Pipes p;
  for (int i = 0; i < 6; i += 2) {
    int pair[2];
    // O_CLOEXEC keeps the parent's copies of every pipe end out of the child; the dup2 actions
    // give the child plain descriptors 0, 1 and 2, which do not carry the flag.
    if (::pipe2(pair, O_CLOEXEC) != 0)
      return std::unexpected(std::string("cannot start git: ") + std::strerror(errno));
    p.fds[i] = pair[0];
    p.fds[i + 1] = pair[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, p.fds[3], 1);
  posix_spawn_file_actions_adddup2(&actions, p.fds[5], 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return std::unexpected("cannot start " + program_ + ": " + std::strerror(spawned) +
                           " — sync needs git installed and on PATH");
  }
  // The parent drops the child's ends; while it held a write end of the output pipes, its reads
  // would never see end of file.
  p.close(0);
  p.close(3);
  p.close(5);
  // A git that stops reading its input must not end this process.
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  GitOutput result;
  std::size_t written = 0;
  // With no input, standard input is closed at once so git sees end of file immediately.
  if (input.empty()) p.close(1);
  char buf[65536];
  // Writing and reading share one loop so git never blocks on a full output pipe while this side
  // blocks writing its input; it runs until both output pipes reach end of file.
  while (p.fds[2] >= 0 || p.fds[4] >= 0) {
    std::vector<pollfd> polled;
    for (int i : {1, 2, 4}) {
      if (p.fds[i] >= 0) polled.push_back({p.fds[i], static_cast<short>(i == 1 ? POLLOUT : POLLIN), 0});
    }
    // An interrupted poll is retried; any other failure leaves the loop and goes on to wait for
    // the child.
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const auto& q : polled) {
      if (q.revents == 0) continue;
      if (q.fd == p.fds[1]) {
        const ssize_t n = ::write(q.fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A failed write (EPIPE, with SIGPIPE ignored above) or all input sent closes standard
        // input.
        if (n < 0 || written == input.size()) p.close(1);
        continue;
      }
      const ssize_t n = ::read(q.fd, buf, sizeof buf);
      const int which = q.fd == p.fds[2] ? 2 : 4;
      // End of file or a read error closes that pipe, which takes it out of the next poll.
      if (n <= 0) {
        p.close(which);
      } else {
        (which == 2 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  // Closes standard input if the loop ended with input unsent, so git is not left waiting for more
  // while waitpid waits for git.
  p.close(1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  // A child ended by a signal gets -1, which ok treats as a failure like any non-zero status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::expected<std::string, std::string> Git::ok(const std::vector<std::string>& args,
                                                std::string_view input) const {
  auto r = run(args, input);
  if (!r) return std::unexpected(r.error());
  // The verb is the first argument, so a failing {"commit", ...} reads "git commit: ...".
  if (r->status != 0) return std::unexpected(complaint(args.empty() ? "" : args.front(), *r));
  return std::move(r->out);
}

std::string complaint(std::string_view verb, const GitOutput& out) {
  std::string why = first_fatal(out.err);
  if (why.empty()) why = last_line(out.err);
  if (why.empty()) why = last_line(out.out);
  // Example: no error text and no output with status 128 gives "git push: exit status 128".
  if (why.empty()) why = "exit status " + std::to_string(out.status);
  // A URL in git's complaint may carry a token: it is shown as a placeholder.
  return secrets::SecretRedactor().redact("git " + std::string(verb) + ": " + why).text;
}

std::string first_line(std::string_view text) {
  const auto nl = text.find('\n');
  std::string_view line = nl == std::string_view::npos ? text : text.substr(0, nl);
  // A CRLF line loses its carriage return too, so "main\r\n" gives "main".
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

std::vector<std::string> split_nul(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // A trailing NUL adds no empty field: "a\0b\0" gives {"a", "b"} and empty text gives none, while
  // "a\0\0b" keeps an empty middle field.
  while (start < text.size()) {
    auto end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace gitsync
