/*
 * Runs the editor on a temporary copy of a text. EditSession::run makes a private directory with
 * mkdtemp, writes the text there, forks /bin/sh to run the editor on the copy, waits, and reads
 * back what was saved. The session owns that directory and its destructor removes it unless keep()
 * was called.
 */
#include "cli/editor.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "secrets/redact.h"
#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/writer.h"

namespace cli {

namespace {

// VISUAL wins over EDITOR; a variable set to the empty string counts as unset.
std::string editor_command() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "vi";
}

}  // namespace

std::expected<EditSession, Fail> EditSession::run(std::string_view initial, std::string_view file_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "quelm-edit-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX of tmpl in place, so tmpl then names the created
  // directory.
  if (!mkdtemp(tmpl.data()))
    return fail("cannot make a temporary copy to edit: " + util::system_error_text(errno), 1);
  EditSession s;
  // Because dir_ is set before any later step, an early return still removes the directory through
  // the destructor.
  s.dir_ = tmpl;
  s.file_ = s.dir_ / std::string(file_name);
  if (auto w = vault::write_atomic(s.file_, initial); !w) return fail(w.error());

  // The command goes through the shell, so that "code --wait" and the like
  // work as they do for other programs; the file is passed as "$1".
  const std::string command = editor_command();
  const std::string script = command + " \"$1\"";
  // Both streams are flushed before fork so that buffered output is not written twice, once by
  // each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return fail("cannot start the editor: " + util::system_error_text(errno), 1);
  if (pid == 0) {
    // The second "sh" becomes $0 and the file path becomes $1, so the path reaches the script
    // without any shell quoting.
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", s.file_.c_str(), static_cast<char*>(nullptr));
    // The child exits with status 127 if exec fails; _exit skips the parent's atexit handlers and
    // stdio flushing.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("lost the editor: " + util::system_error_text(errno), 1);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                              : "was stopped by a signal";
    return fail("editor " + util::quoted(command) + " " + how + " — nothing written", 1);
  }
  auto text = util::read_file_text(s.file_);
  if (!text) return fail("cannot read the edited copy: " + text.error(), 1);
  s.text_ = std::move(*text);
  return s;
}

// Clearing other.dir_ makes the moved-from session's destructor remove nothing.
EditSession::EditSession(EditSession&& other) noexcept
    : dir_(std::move(other.dir_)),
      file_(std::move(other.file_)),
      text_(std::move(other.text_)),
      keep_(other.keep_) {
  other.dir_.clear();
}

void EditSession::keep() {
  keep_ = true;
  // The copy kept is the text as it would have been written: redacted.
  ::chmod(file_.c_str(), 0600);
  if (auto w = vault::write_atomic(file_, secrets::SecretRedactor().redact(text_).text); w) {
    ::chmod(file_.c_str(), 0600);
  }
}

EditSession::~EditSession() {
  if (dir_.empty() || keep_) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace cli
