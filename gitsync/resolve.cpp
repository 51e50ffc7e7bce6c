/*
 * Settles the paths a merge left unmerged, reading each path's index stages from `git ls-files -u`
 * and applying one policy. When both sides changed a file, ours stays in place and theirs is
 * written beside it under a conflict copy name, a note also gaining a wikilink to that copy;
 * `.gitignore` files are merged line by line instead. A file kept on one side only is restored
 * from that side, and one gone from both is removed; each result is staged with git add. Copies
 * are later found again from their names alone.
 */
#include "gitsync/resolve.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "vault/writer.h"

namespace gitsync {

namespace fs = std::filesystem;

namespace {

// Copy names and their recognition both depend on this mark; changing it stops copies already
// written from being recognised.
constexpr std::string_view kMark = " (conflict ";

struct Stage {
  std::string mode;
  std::string sha;
};

// `git ls-files -u -z`: "<mode> <sha> <stage>\t<path>" per entry.
std::expected<std::map<std::string, std::map<int, Stage>>, std::string> unmerged(const Git& git) {
  auto listed = git.ok({"ls-files", "-u", "-z"});
  if (!listed) return std::unexpected(listed.error());
  std::map<std::string, std::map<int, Stage>> paths;
  for (const auto& entry : split_nul(*listed)) {
    const auto tab = entry.find('\t');
    const auto sp1 = entry.find(' ');
    const auto sp2 = entry.find(' ', sp1 + 1);
    // An entry without both spaces before its tab is skipped rather than misread.
    if (tab == std::string::npos || sp1 == std::string::npos || sp2 == std::string::npos || sp2 > tab)
      continue;
    // "100644 <sha> 2\tRaw/plan.md" gives stage 2 for Raw/plan.md; git numbers the base 1, ours 2
    // and theirs 3.
    const int stage = entry[sp2 + 1] - '0';
    paths[entry.substr(tab + 1)][stage] = {entry.substr(0, sp1), entry.substr(sp1 + 1, sp2 - sp1 - 1)};
  }
  return paths;
}

std::expected<std::string, std::string> blob(const Git& git, const std::string& sha) {
  return git.ok({"cat-file", "blob", sha});
}

std::expected<void, std::string> write(const Git& git, const std::string& path, std::string_view text) {
  const fs::path target = git.dir() / path;
  std::error_code ec;
  // Parent directories are made for a path whose folder was removed locally; an error here is left
  // for write_atomic to report.
  fs::create_directories(target.parent_path(), ec);
  if (auto r = vault::write_atomic(target, text); !r) return std::unexpected(r.error().display());
  return {};
}

// Whether git tracks `path` or a file stands there.
bool taken(const Git& git, const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as taken; the git check also catches a tracked path
  // missing from disk.
  if (fs::symlink_status(git.dir() / path, ec).type() != fs::file_type::not_found) return true;
  auto r = git.run({"ls-files", "--error-unmatch", "--", path});
  return r && r->status == 0;
}

bool is_note(std::string_view path) { return path.ends_with(".md"); }

// Ours with a line linking to the copy of theirs, once.
std::string with_link(std::string ours, const std::string& copy) {
  const std::string stem = fs::path(copy).stem().string();
  const std::string link = "[[" + stem + "]]";
  // A note already linking to the copy stays unchanged, so resolving twice adds no second link.
  if (ours.find(link) != std::string::npos) return ours;
  if (!ours.empty() && !ours.ends_with('\n')) ours += '\n';
  // "text" becomes "text\n\n[[plan (conflict L)]]\n": the link sits on its own line after a blank
  // one.
  return ours + "\n" + link + "\n";
}

}  // namespace

std::string conflict_copy_name(std::string_view path, std::string_view label, int n) {
  const fs::path p{std::string(path)};
  // "Raw/plan.md" with label L and n 3 gives "Raw/plan (conflict L 3).md"; the stem ends at the
  // last dot, so "a.b.md" keeps "a.b".
  std::string name = p.stem().string() + std::string(kMark) + std::string(label);
  if (n > 1) name += " " + std::to_string(n);
  name += ")" + p.extension().string();
  return (p.parent_path() / name).generic_string();
}

bool is_conflict_copy(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  // The stem before the last dot must end in ")" and contain the mark; a name without a dot is
  // checked whole.
  return stem.ends_with(')') && stem.find(kMark) != std::string_view::npos;
}

std::vector<std::string> open_conflict_copies(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  // An error ends the walk quietly, returning what was found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      // Directories whose names start with a dot, such as `.git` and `.trash`, are not entered.
      if (name.starts_with('.')) it.disable_recursion_pending();
      continue;
    }
    if (is_conflict_copy(name)) found.push_back(it->path().lexically_relative(root).generic_string());
  }
  // Sorted so callers get the same order whatever order the directory walk gave.
  std::sort(found.begin(), found.end());
  return found;
}

std::string union_lines(std::string_view ours, std::string_view theirs) {
  std::string out(ours);
  // The views point into `ours` and `theirs`, which outlive the set.
  std::set<std::string_view> have;
  auto lines = [](std::string_view text, auto&& each) {
    std::size_t s = 0;
    while (s < text.size()) {
      auto e = text.find('\n', s);
      if (e == std::string_view::npos) e = text.size();
      each(text.substr(s, e - s));
      s = e + 1;
    }
  };
  lines(ours, [&](std::string_view l) { have.insert(l); });
  lines(theirs, [&](std::string_view l) {
    if (have.contains(l)) return;
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    // Their new lines are appended in their order, each once; ours is kept exactly, duplicates
    // included.
    out += std::string(l) + "\n";
    have.insert(l);
  });
  return out;
}

std::expected<std::vector<Resolution>, std::string> resolve_conflicts(const Git& git,
                                                                      std::string_view label) {
  auto paths = unmerged(git);
  if (!paths) return std::unexpected(paths.error());
  std::vector<Resolution> done;
  for (const auto& [path, stages] : *paths) {
    const bool ours = stages.contains(2), theirs = stages.contains(3);
    // Both sides are kept unless a branch below says otherwise; `copy` stays empty unless a copy
    // is written.
    Resolution r{.path = path, .kept = Resolution::Kept::both, .copy = {}};
    if (ours && theirs) {
      auto mine = blob(git, stages.at(2).sha);
      auto other = blob(git, stages.at(3).sha);
      if (!mine) return std::unexpected(mine.error());
      if (!other) return std::unexpected(other.error());
      // A `.gitignore` changed on both sides gets the union of both, with no copy.
      if (fs::path(path).filename() == ".gitignore") {
        if (auto w = write(git, path, union_lines(*mine, *other)); !w) return std::unexpected(w.error());
        if (auto a = git.ok({"add", "--", path}); !a) return std::unexpected(a.error());
        continue;
      }
      int n = 1;
      // The counter grows until a name is neither on disk nor tracked, so a copy never overwrites
      // another file.
      do {
        r.copy = conflict_copy_name(path, label, n++);
      } while (taken(git, r.copy));
      // The copy is written before ours, so the link added to ours names a file that exists.
      if (auto w = write(git, r.copy, *other); !w) return std::unexpected(w.error());
      if (auto w = write(git, path, is_note(path) ? with_link(*mine, r.copy) : *mine); !w) {
        return std::unexpected(w.error());
      }
      // Staging ours and the copy together clears the conflict and adds the copy to the merge.
      if (auto a = git.ok({"add", "--", path, r.copy}); !a) return std::unexpected(a.error());
    } else if (ours || theirs) {
      // Deleted (or renamed away) on one side, edited on the other.
      r.kept = ours ? Resolution::Kept::ours : Resolution::Kept::theirs;
      // Only one side's stage remains, and its content is restored as the file.
      auto text = blob(git, stages.at(ours ? 2 : 3).sha);
      if (!text) return std::unexpected(text.error());
      if (auto w = write(git, path, *text); !w) return std::unexpected(w.error());
      if (auto a = git.ok({"add", "--", path}); !a) return std::unexpected(a.error());
    } else {
      // Gone from both sides (renamed apart): nothing of it is left to keep.
      r.kept = Resolution::Kept::neither;
      // --ignore-unmatch keeps an already absent index entry from failing; the working file's
      // removal ignores errors as well.
      if (auto a = git.ok({"rm", "-q", "--cached", "--ignore-unmatch", "--", path}); !a) {
        return std::unexpected(a.error());
      }
      std::error_code ec;
      fs::remove(git.dir() / path, ec);
    }
    done.push_back(std::move(r));
  }
  return done;
}

}  // namespace gitsync
