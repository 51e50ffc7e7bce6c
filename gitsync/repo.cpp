/*
 * The steps of a sync, each one or a few runs of Git, judged by exit statuses rather than by git's
 * wording wherever possible. Repository state is read from refs and from marker files under
 * `.git`; remote branches are read from refs/remotes/origin as last fetched. merge_remote joins
 * that branch into HEAD, hands the paths git leaves unmerged to resolve_conflicts, and reports the
 * paths changed; ahead and push then send the commits HEAD has beyond it.
 */
#include "gitsync/repo.h"

#include <filesystem>

namespace gitsync {

namespace fs = std::filesystem;

namespace {

std::string remote_ref(const std::string& branch) {
  return "refs/remotes/" + std::string(kRemote) + "/" + branch;
}

bool present(const fs::path& p) {
  std::error_code ec;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  return fs::exists(p, ec);
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

bool has_commit(const Git& git) {
  // On an unborn branch this fails quietly, so a repository without commits reads false.
  auto r = git.run({"rev-parse", "--verify", "-q", "HEAD^{commit}"});
  return r && r->status == 0;
}

// MERGE_HEAD stands while a merge awaits its commit; these paths assume `.git` is a directory
// inside the vault.
bool merging(const Git& git) { return present(git.dir() / ".git" / "MERGE_HEAD"); }

bool rebasing(const Git& git) {
  return present(git.dir() / ".git" / "rebase-merge") || present(git.dir() / ".git" / "rebase-apply");
}

bool ref_exists(const Git& git, const std::string& ref) {
  auto r = git.run({"show-ref", "--verify", "-q", ref});
  return r && r->status == 0;
}

std::expected<std::string, std::string> current_branch(const Git& git) {
  // On a detached HEAD, -q makes git exit non-zero without a message, replaced by the one below.
  auto r = git.run({"symbolic-ref", "--short", "-q", "HEAD"});
  if (!r) return std::unexpected(r.error());
  if (r->status != 0) {
    return std::unexpected(
        std::string("the vault's repository is on no branch (a detached HEAD) — check out its branch"));
  }
  return trimmed(r->out);
}

std::optional<std::string> remote_branch(const Git& git) {
  // The first line of ls-remote --symref reads like "ref: refs/heads/main\tHEAD"; the name is cut
  // between the prefix and the tab, and used only when its fetched copy exists locally.
  if (auto r = git.run({"ls-remote", "--symref", std::string(kRemote), "HEAD"}); r && r->status == 0) {
    const std::string prefix = "ref: refs/heads/";
    if (r->out.starts_with(prefix)) {
      const std::string name = r->out.substr(prefix.size(), r->out.find('\t') - prefix.size());
      if (ref_exists(git, remote_ref(name))) return name;
    }
  }
  if (auto ours = current_branch(git); ours && ref_exists(git, remote_ref(*ours))) return *ours;
  auto listed =
      git.run({"for-each-ref", "--format=%(refname)", "refs/remotes/" + std::string(kRemote) + "/"});
  if (!listed || listed->status != 0) return std::nullopt;
  std::vector<std::string> names;
  const std::string prefix = "refs/remotes/" + std::string(kRemote) + "/";
  std::size_t start = 0;
  while (start < listed->out.size()) {
    auto end = listed->out.find('\n', start);
    if (end == std::string::npos) end = listed->out.size();
    const std::string ref = listed->out.substr(start, end - start);
    // The symbolic origin/HEAD is skipped so a remote with one branch plus HEAD still yields that
    // one name.
    if (ref.starts_with(prefix) && ref != prefix + "HEAD") names.push_back(ref.substr(prefix.size()));
    start = end + 1;
  }
  // No branch, or several with no hint which to follow, gives none.
  if (names.size() == 1) return names.front();
  return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> stage_all(const Git& git) {
  if (auto a = git.ok({"add", "-A"}); !a) return std::unexpected(a.error());
  // With --no-renames a rename is listed as both its old and its new path.
  auto out = git.ok({"diff", "--cached", "--name-only", "-z", "--no-renames"});
  if (!out) return std::unexpected(out.error());
  return split_nul(*out);
}

Step commit(const Git& git, const std::string& message) {
  // `-F -` reads the message from standard input, which run writes from `message`.
  if (auto c = git.ok({"commit", "-q", "--no-edit", "-F", "-"}, message); !c)
    return std::unexpected(c.error());
  return {};
}

std::expected<std::vector<std::string>, std::string> changed_between(const Git& git, const std::string& from,
                                                                     const std::string& to) {
  // An empty `from` means no earlier commit, so every file in `to` counts as changed.
  auto out = from.empty() ? git.ok({"ls-tree", "-r", "--name-only", "-z", to})
                          : git.ok({"diff", "--name-only", "-z", "--no-renames", from, to});
  if (!out) return std::unexpected(out.error());
  return split_nul(*out);
}

Step merge_remote(const Git& git, const std::string& branch, std::string_view label,
                  std::vector<std::string>& pulled, std::vector<Resolution>& resolved) {
  const std::string theirs = remote_ref(branch);
  if (!ref_exists(git, theirs)) return {};
  // Exit status 0 means their branch is already contained in HEAD: nothing to merge.
  if (auto in = git.run({"merge-base", "--is-ancestor", theirs, "HEAD"}); in && in->status == 0) return {};
  auto before = git.ok({"rev-parse", "HEAD"});
  if (!before) return std::unexpected(before.error());
  auto base = git.run({"merge-base", "HEAD", theirs});
  std::vector<std::string> args{"merge", "-q", "--no-edit"};
  // merge-base exits 1 when the histories share no commit, and git refuses such a merge without
  // this flag; a merge-base that could not run leaves the flag out.
  if (base && base->status == 1) args.emplace_back("--allow-unrelated-histories");
  args.push_back(theirs);
  auto merged = git.run(args);
  if (!merged) return std::unexpected(merged.error());
  // Non-zero with MERGE_HEAD standing means conflicts for the policy; without it git refused to
  // start the merge, and that refusal is the failure.
  if (merged->status != 0) {
    if (!merging(git)) {
      return std::unexpected(complaint("merge", *merged));
    }
    auto done = resolve_conflicts(git, label);
    if (!done) return std::unexpected(done.error());
    resolved.insert(resolved.end(), done->begin(), done->end());
  }
  // What the merge changed against our side: in the commit it made, or in
  // what it staged for the commit still to come.
  auto changed = merging(git)
                     ? git.ok({"diff", "--cached", "--name-only", "-z", "--no-renames", trimmed(*before)})
                     : git.ok({"diff", "--name-only", "-z", "--no-renames", trimmed(*before), "HEAD"});
  // While still merging the merge is uncommitted, so the index is compared with the old HEAD;
  // otherwise the merge committed or fast-forwarded and HEAD is compared.
  if (!changed) return std::unexpected(changed.error());
  for (auto& p : split_nul(*changed)) pulled.push_back(std::move(p));
  return {};
}

std::size_t ahead(const Git& git, const std::string& branch) {
  const std::string theirs = remote_ref(branch);
  auto r = ref_exists(git, theirs) ? git.run({"rev-list", "--count", theirs + "..HEAD"})
                                   : git.run({"rev-list", "--count", "HEAD"});
  // Any failure counts as nothing ahead, which makes push send nothing.
  if (!r || r->status != 0) return 0;
  // The leading "0" keeps stoull from throwing on empty output; "3\n" trims to "3" and becomes
  // "03", that is 3.
  return static_cast<std::size_t>(std::stoull("0" + trimmed(r->out)));
}

std::expected<std::optional<std::size_t>, std::string> push(const Git& git, const std::string& branch) {
  const std::size_t count = ahead(git, branch);
  // Nothing to send: success with zero, without contacting the remote.
  if (count == 0) return std::optional<std::size_t>(0);
  auto r =
      git.run({"push", "-q", "-u", std::string(kRemote), "refs/heads/" + branch + ":refs/heads/" + branch});
  if (!r) return std::unexpected(r.error());
  if (r->status == 0) return std::optional<std::size_t>(count);
  // Refused because the remote moved on since the fetch? git's words for it
  // depend on the user's language, so the remote is asked instead.
  const std::string theirs = remote_ref(branch);
  if (auto f = git.run({"fetch", "-q", std::string(kRemote)});
      f && f->status == 0 && ref_exists(git, theirs)) {
    // Exit status 1 after a fresh fetch means the remote holds commits HEAD lacks, reported as an
    // empty optional; any other outcome reports git's push complaint.
    if (auto in = git.run({"merge-base", "--is-ancestor", theirs, "HEAD"}); in && in->status == 1) {
      return std::optional<std::size_t>();
    }
  }
  return std::unexpected(complaint("push", *r));
}

}  // namespace gitsync
