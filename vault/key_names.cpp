#include "vault/key_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "disk/files.h"
#include "notefile/notes_parse.h"
#include "secrets/names.h"
#include "util/fs.h"
#include "vault/move.h"
#include "vault/writer.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

// Tries before a rename gives up on finding a free numbered path.
constexpr unsigned kMaxNumbered = 1000;

// The candidate path numbered n: the path itself for n = 1, else the
// number before the file name's extension.
std::string numbered(const std::string& rel, unsigned n) {
  if (n == 1) return rel;
  const auto slash = rel.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  auto dot = rel.rfind('.');
  if (dot == std::string::npos || dot <= name_at) dot = rel.size();
  return rel.substr(0, dot) + "-" + std::to_string(n) + rel.substr(dot);
}

bool occupied(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Moves a file that is not a note, never replacing one.
std::string rename_file(const fs::path& root, const std::string& from, const std::string& to,
                        disk::Disk& disk) {
  std::error_code ec;
  fs::create_directories((root / to).parent_path(), ec);
  if (ec) return "create " + util::display_path((root / to).parent_path()) + ": " + util::error_text(ec);
  disk::NameClaim claim(disk);
  if (const int err = claim.move(AT_FDCWD, root / from, AT_FDCWD, root / to); err != 0) {
    return err == EEXIST ? "exists" : util::system_error_text(err);
  }
  return {};
}

std::string_view name_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// Rewrites the wikilinks of every note that name a renamed file (by its
// name, or by its vault path) to its new name or path.
std::string relink_file(const fs::path& root, const std::string& from, const std::string& to,
                        disk::Disk& disk) {
  const auto replacement = [&](std::string_view target) -> std::optional<std::string> {
    if (target == from) return to;
    if (target == name_of(from)) return std::string(name_of(to));
    return std::nullopt;
  };
  for (const auto& rel : notefile::note_paths(root)) {
    auto text = util::read_file_text(root / rel);
    if (!text) continue;
    const std::string relinked = rewrite_wikilinks(*text, replacement);
    if (relinked == *text) continue;
    if (auto w = write_atomic(root / rel, relinked, disk); !w) return w.error().display();
  }
  return {};
}

// Removes the directories of `rel` that hold a key, deepest first, while
// they are empty.
void remove_emptied_dirs(const fs::path& root, std::string_view rel) {
  fs::path dir = fs::path(std::string(rel)).parent_path();
  for (; !dir.empty(); dir = dir.parent_path()) {
    if (!secrets::holds_key(dir.filename().string())) continue;
    if (::rmdir((root / dir).c_str()) != 0) return;
  }
}

KeyRename rename_one(const fs::path& root, store::Index& index, const std::string& from, disk::Disk& disk) {
  KeyRename r{secrets::shown(from), {}, {}};
  const std::string base = neutral_path(from);
  if (secrets::holds_key(base)) {
    r.problem = "a key runs across its directories — rename it by hand";
    return r;
  }
  for (unsigned n = 1; n <= kMaxNumbered; ++n) {
    const std::string to = numbered(base, n);
    if (occupied(root / to)) continue;
    auto plan = plan_move(root, index, from, to);
    if (!plan && plan.error().kind == MoveError::Kind::TargetExists) continue;
    if (!plan && plan.error().kind != MoveError::Kind::NotANote) {
      r.problem = plan.error().display();
      return r;
    }
    if (!plan) {
      // Not a note: an attachment or another file, renamed as it is.
      std::string problem = rename_file(root, from, to, disk);
      if (problem == "exists") continue;
      if (!problem.empty()) {
        r.problem = std::move(problem);
        return r;
      }
      if (std::string relinked = relink_file(root, from, to, disk); !relinked.empty()) {
        r.problem = "renamed, but its links were not all rewritten: " + relinked;
      }
    } else if (auto done = apply_move(root, index, *plan, disk); !done) {
      r.problem = done.error().error.display();
      return r;
    } else if (done->index_error) {
      r.problem = "renamed, but the index did not follow: " + done->index_error->display();
    }
    r.to = to;
    remove_emptied_dirs(root, from);
    return r;
  }
  r.problem = "no free name near " + base;
  return r;
}

}  // namespace

std::string neutral_path(std::string_view rel) {
  std::string out;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (start > 0) out += '/';
    out += secrets::neutral_name(rel.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::vector<KeyRename> rename_key_names(const fs::path& root, store::Index& index,
                                        const std::vector<std::string>& paths, disk::Disk& disk) {
  std::vector<KeyRename> out;
  for (const auto& rel : paths) {
    if (secrets::holds_key(rel)) out.push_back(rename_one(root, index, rel, disk));
  }
  return out;
}

}  // namespace vault
