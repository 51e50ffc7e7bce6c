#include "app/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "app/reindex.h"
#include "gitsync/git.h"
#include "gitsync/ignore.h"
#include "gitsync/repo.h"
#include "gitsync/resolve.h"
#include "secrets/redact.h"
#include "util/fs.h"
#include "util/quote.h"
#include "vault/writer.h"

namespace app {

namespace fs = std::filesystem;
using gitsync::Git;

namespace {

constexpr int kPushAttempts = 3;

// One sync at a time in a vault: a lock on a file in `.git`, let go when
// the process ends however it ends.
class SyncLock {
 public:
  explicit SyncLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~SyncLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  SyncLock(const SyncLock&) = delete;
  SyncLock& operator=(const SyncLock&) = delete;
  bool held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

// "<machine> <YYYY-MM-DD>": names the conflict copies made today here.
std::string copy_label(std::string_view machine) {
  std::string name;
  for (const char c : machine) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_';
    name += plain ? c : '-';
  }
  if (name.empty()) name = "other machine";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return name + " " + day;
}

// The index's path inside the vault, when it lies there.
std::optional<std::string> index_inside(const Places& places) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(places.vault_root, ec);
  const fs::path index = fs::weakly_canonical(places.index_path, ec);
  const fs::path rel = index.lexically_relative(root);
  if (rel.empty() || rel.native().starts_with("..")) return std::nullopt;
  return rel.generic_string();
}

// Whether the vault holds nothing of its own: no files but the rulebook as
// the scaffold wrote it, sync's own `.gitignore`, the index, temporary files
// and the trash.
bool holds_no_notes(const fs::path& root, const std::optional<std::string>& index) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      if (it.depth() == 0 && (name == ".git" || name == ".trash")) it.disable_recursion_pending();
      continue;
    }
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (rel == ".gitignore" || (index && rel.starts_with(*index)) ||
        (name.starts_with('.') && name.find(".tmp-") != std::string::npos)) {
      continue;
    }
    if (rel == "VAULT.md" && util::read_file_bytes(it->path()).value_or("") == vault::rulebook()) continue;
    return false;
  }
  return true;
}

Expected<void> or_fail(const gitsync::Step& step) {
  if (!step) return failure(step.error(), 1);
  return {};
}

// Makes sure `.gitignore` keeps out what never travels.
Expected<void> ensure_ignored(const fs::path& root, const std::optional<std::string>& index) {
  const fs::path file = root / ".gitignore";
  const std::string existing = util::read_file_bytes(file).value_or("");
  const std::string wanted = gitsync::with_ignore_lines(existing, index);
  if (wanted == existing) return {};
  if (auto w = vault::write_atomic(file, wanted); !w) return failure(w.error());
  return {};
}

// Stops the sync when a staged file holds a key.
Expected<void> refuse_keys(const Git& git, bool merge) {
  auto keys = gitsync::staged_keys(git, merge);
  if (!keys) return failure(keys.error(), 1);
  if (keys->empty()) return {};
  const secrets::SecretRedactor redactor;
  std::string shown = util::escape_controls(redactor.redact(keys->front().path).text);
  std::string message = "sync stopped: " + shown + " holds a key (" + keys->front().rule + ")";
  if (keys->size() > 1) message += ", and " + std::to_string(keys->size() - 1) + " other file(s) too";
  message += "; nothing was committed or pushed — run `vorna quelm audit --fix` to redact, then sync again";
  return failure(message, 1);
}

// Commits this machine's changes, listing them in the message.
Expected<void> commit_local(const Git& git, std::string_view machine, SyncResult& result) {
  auto staged = gitsync::stage_all(git);
  if (!staged) return failure(staged.error(), 1);
  if (staged->empty()) return {};
  if (auto k = refuse_keys(git, false); !k) return k;
  auto listed = git.ok({"diff", "--cached", "--name-status", "--no-renames"});
  std::string message = "vorna-quelm sync from " + std::string(machine) + ": " +
                        std::to_string(staged->size()) + " file(s)\n\n" + listed.value_or("");
  if (auto c = gitsync::commit(git, message); !c) return failure(c.error(), 1);
  result.committed = std::move(*staged);
  return {};
}

void add_conflicts(const std::vector<gitsync::Resolution>& resolved, SyncResult& result) {
  for (const auto& r : resolved) {
    if (r.kept == gitsync::Resolution::Kept::neither) continue;
    result.conflicts.push_back({r.path, r.copy});
  }
}

// Commits the merge git or the policy staged, once nothing in it holds a key.
Expected<void> commit_merge(const Git& git) {
  if (auto k = refuse_keys(git, true); !k) return k;
  if (auto c = git.ok({"commit", "-q", "--no-edit"}); !c) return failure(c.error(), 1);
  return {};
}

// Ends the merge in progress: the policy on what git left unmerged, then
// the commit, once nothing staged holds a key.
Expected<void> conclude_merge(const Git& git, std::string_view label, SyncResult& result) {
  auto resolved = gitsync::resolve_conflicts(git, label);
  if (!resolved) return failure(resolved.error(), 1);
  add_conflicts(*resolved, result);
  if (auto a = git.ok({"add", "-A"}); !a) return failure(a.error(), 1);
  return commit_merge(git);
}

// What a killed sync, or git run by hand, left half done.
Expected<void> recover(const Git& git, std::string_view label, SyncResult& result) {
  if (gitsync::rebasing(git)) {
    // Sync never rebases; giving the rebase up leaves its commits as they
    // were, and the merge below brings the sides together.
    if (auto a = git.ok({"rebase", "--abort"}); !a) return failure(a.error(), 1);
    result.finished.emplace_back("a rebase in progress (given up: its commits are as they were)");
  }
  if (gitsync::merging(git)) {
    if (auto m = conclude_merge(git, label, result); !m) return m;
    result.finished.emplace_back("an interrupted merge");
  }
  return {};
}

Expected<void> fetch(const Git& git) {
  if (auto f = git.ok({"fetch", "-q", std::string(gitsync::kRemote)}); !f) return failure(f.error(), 1);
  return {};
}

// A repository in the vault with the remote; code 2 when it has another.
Expected<void> init_repository(const Git& git, const std::string& url) {
  std::error_code ec;
  fs::create_directories(git.dir(), ec);
  if (!fs::exists(git.dir() / ".git", ec)) {
    if (auto i = git.ok({"init", "-q"}); !i) return failure(i.error(), 1);
  }
  auto current = git.run({"remote", "get-url", std::string(gitsync::kRemote)});
  if (!current) return failure(current.error(), 1);
  if (current->status != 0) {
    if (auto a = git.ok({"remote", "add", std::string(gitsync::kRemote), url}); !a)
      return failure(a.error(), 1);
    return {};
  }
  std::string was = current->out;
  while (!was.empty() && (was.back() == '\n' || was.back() == '\r')) was.pop_back();
  if (was != url && !gitsync::has_commit(git)) {
    // A set-up that never got as far as a commit: the new remote replaces it.
    if (auto u = git.ok({"remote", "set-url", std::string(gitsync::kRemote), url}); !u)
      return failure(u.error(), 1);
    return {};
  }
  if (was != url) {
    return failure("the vault already syncs with " + util::quoted(was) + " — to change it, run `git -C " +
                       git.dir().string() + " remote set-url origin URL`",
                   2);
  }
  return {};
}

// A repository without commits: take the remote's branch, checked out
// whole when the vault holds no notes of its own, else named so that the
// first commit joins it.
Expected<void> adopt_remote(const Git& git, const Places& places, SyncResult& result) {
  if (auto f = fetch(git); !f) return f;
  const auto branch = gitsync::remote_branch(git);
  if (!branch) return {};
  if (holds_no_notes(places.vault_root, index_inside(places))) {
    const std::string theirs = "refs/remotes/" + std::string(gitsync::kRemote) + "/" + *branch;
    if (auto c = git.ok({"checkout", "-q", "-f", "-B", *branch, theirs}); !c) return failure(c.error(), 1);
    if (auto u =
            git.ok({"branch", "-q", "--set-upstream-to=" + std::string(gitsync::kRemote) + "/" + *branch});
        !u) {
      return failure(u.error(), 1);
    }
    auto files = gitsync::changed_between(git, "", "HEAD");
    if (!files) return failure(files.error(), 1);
    result.pulled = std::move(*files);
    result.cloned = true;
    return {};
  }
  if (auto s = git.ok({"symbolic-ref", "HEAD", "refs/heads/" + *branch}); !s) return failure(s.error(), 1);
  return {};
}

// A dry run: what a sync would do, from the state of the last fetch.
Expected<SyncResult> plan(const Git& git, SyncResult result) {
  if (gitsync::rebasing(git)) result.finished.emplace_back("a rebase in progress (would be given up)");
  if (gitsync::merging(git)) result.finished.emplace_back("an interrupted merge");
  auto status = git.ok({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
  if (!status) return failure(status.error(), 1);
  const auto entries = gitsync::split_nul(*status);
  const secrets::SecretRedactor redactor;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size() < 4) continue;
    const std::string path = entries[i].substr(3);
    if (entries[i][0] == 'R' || entries[i][0] == 'C') ++i;  // the old name follows
    result.committed.push_back(path);
    if (auto named = redactor.redact(path); !named.hits.empty()) {
      result.keys.push_back({path, named.hits.front().name});
      continue;
    }
    auto text = util::read_file_bytes(git.dir() / path);
    if (!text || text->find('\0') != std::string::npos) continue;
    if (auto r = redactor.redact(*text); !r.hits.empty()) result.keys.push_back({path, r.hits.front().name});
  }
  auto branch = gitsync::current_branch(git);
  if (!branch) return failure(branch.error(), 1);
  const std::string theirs = "refs/remotes/" + std::string(gitsync::kRemote) + "/" + *branch;
  if (gitsync::ref_exists(git, theirs)) {
    auto in = gitsync::has_commit(git)
                  ? git.ok({"diff", "--name-only", "-z", "--no-renames", "HEAD..." + theirs})
                  : git.ok({"ls-tree", "-r", "--name-only", "-z", theirs});
    if (in) result.pulled = gitsync::split_nul(*in);
  }
  result.pushed = gitsync::ahead(git, *branch) + (result.committed.empty() ? 0 : 1);
  return result;
}

}  // namespace

Expected<SyncResult> sync_vault(const Context& context, const SyncRequest& request, const Notices& notices) {
  const Places& places = context.places;
  const Git git(places.vault_root);
  SyncResult result;
  result.dry_run = request.dry_run;
  std::error_code ec;
  if (request.init_url) {
    result.initialised = *request.init_url;
    if (request.dry_run) return result;
    if (auto i = init_repository(git, *request.init_url); !i) return std::unexpected(i.error());
  } else if (!fs::exists(places.vault_root / ".git", ec)) {
    return failure(
        "the vault is not synced yet — run `vorna quelm sync --init URL` with a git remote (a path, "
        "file://, SSH or HTTPS URL)",
        1);
  }
  if (request.dry_run) return plan(git, std::move(result));

  SyncLock lock(places.vault_root / ".git" / "vorna-quelm-sync.lock");
  if (!lock.held()) return failure("another sync is running in this vault — try again when it ends", 1);
  const std::string label = copy_label(request.machine);
  if (auto r = recover(git, label, result); !r) return std::unexpected(r.error());
  bool fetched = false;
  if (!gitsync::has_commit(git)) {
    if (auto a = adopt_remote(git, places, result); !a) return std::unexpected(a.error());
    fetched = true;
  }
  // The folders and the rulebook: a clone lacks the empty folders.
  if (auto s = vault::ensure_scaffold(places.vault_root); !s) return failure(s.error());
  if (auto i = ensure_ignored(places.vault_root, index_inside(places)); !i) return std::unexpected(i.error());
  const std::string machine = request.machine.empty() ? "another machine" : request.machine;
  if (auto c = commit_local(git, machine, result); !c) return std::unexpected(c.error());
  auto branch = gitsync::current_branch(git);
  if (!branch) return failure(branch.error(), 1);
  for (int attempt = 0; attempt < kPushAttempts; ++attempt) {
    if (!fetched) {
      if (auto f = fetch(git); !f) return std::unexpected(f.error());
    }
    fetched = false;
    std::vector<gitsync::Resolution> resolved;
    if (auto m = or_fail(gitsync::merge_remote(git, *branch, label, result.pulled, resolved)); !m) {
      return std::unexpected(m.error());
    }
    add_conflicts(resolved, result);
    if (gitsync::merging(git)) {
      if (auto m = commit_merge(git); !m) return std::unexpected(m.error());
    }
    auto pushed = gitsync::push(git, *branch);
    if (!pushed) {
      // What the merge brought in is searchable even when it cannot be sent.
      if (auto indexed = reindex(context, {.incremental = true}, notices); !indexed) {
        notices.warn("not indexed (" + indexed.error().message + ") — run `vorna quelm reindex`");
      }
      return failure(pushed.error(), 1);
    }
    if (*pushed) {
      result.pushed += **pushed;
      break;
    }
    if (attempt + 1 == kPushAttempts) {
      return failure("git push: the remote kept moving on — sync again to send what is committed here", 1);
    }
  }
  auto reindexed = reindex(context, {.incremental = true}, notices);
  if (reindexed) {
    result.reindexed = *reindexed;
  } else {
    result.index_warning = reindexed.error().message;
  }
  return result;
}

}  // namespace app
