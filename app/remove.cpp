#include "app/remove.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "app/note_address.h"
#include "disk/files.h"
#include "notefile/location.h"
#include "store/links_query.h"
#include "store/reindex.h"
#include "util/file_kind.h"
#include "vault/key_names.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A place in the trash nothing stands at: the note's own path there, else
// with " 2", " 3"... before the extension.
std::string trash_place(const fs::path& root, const std::string& rel) {
  const std::string base = ".trash/" + rel;
  if (!util::path_exists(root / base)) return base;
  const auto dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot < base.rfind('/') ? base : base.substr(0, dot);
  const std::string ext = stem.size() == base.size() ? std::string() : base.substr(stem.size());
  for (int n = 2;; ++n) {
    std::string candidate = stem + " " + std::to_string(n) + ext;
    if (!util::path_exists(root / candidate)) return candidate;
  }
}

// The links that led to the note, as (linking note, name as written).
std::vector<store::Backlink> links_in(store::Index& index, const std::string& rel) {
  auto links = store::note_links(index, rel);
  if (!links) return {};
  std::vector<store::Backlink> in;
  for (auto& b : links->backlinks) {
    if (b.path != rel) in.push_back(std::move(b));
  }
  return in;
}

}  // namespace

Expected<RemoveResult> remove_note(const Context& context, const RemoveRequest& request) {
  const auto& root = context.places.vault_root;
  auto address = address_note(context, request.path);
  if (!address) return std::unexpected(address.error());
  const std::string& rel = address->path;
  if (rel.starts_with(".trash/")) return failure(rel + " is already in the trash", 1);
  auto croot = notefile::canonical_root(root);
  if (!croot) return failure(croot.error());
  RemoveResult result{// A name holding a key goes into the trash under its neutral name.
                      .path = rel,
                      .trashed = trash_place(*croot, vault::neutral_path(rel)),
                      .dangling = {},
                      .index_warning = {}};

  auto lease = open_index(context);
  std::vector<store::Backlink> in;
  if (lease) in = links_in(lease->get(), rel);
  std::set<std::string> linking;
  for (const auto& b : in) linking.insert(b.path);

  if (request.dry_run) {
    // Without moving anything, every note that links to it is named: what
    // another note of the same name would catch shows only after the move.
    result.dangling.assign(linking.begin(), linking.end());
    return result;
  }

  const fs::path to = *croot / result.trashed;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return failure("cannot make the trash folder " + result.trashed + ": " + ec.message(), 1);
  const fs::path from = *croot / rel;
  const disk::Fd from_dir = disk::open_directory(from.parent_path());
  const disk::Fd to_dir = disk::open_directory(to.parent_path());
  if (!from_dir || !to_dir)
    return failure("cannot move " + rel + " to the trash: " + std::strerror(errno), 1);
  disk::NameClaim claim;
  if (const int e = claim.move(from_dir.get(), from.filename(), to_dir.get(), to.filename()); e != 0) {
    return failure("cannot move " + rel + " to the trash: " + std::strerror(e), 1);
  }

  if (!lease) {
    result.index_warning = lease.error().message;
    return result;
  }
  store::Index& index = lease->get();
  if (auto r = store::reindex_one(root, index, rel); !r) {
    result.index_warning = r.error().display();
    return result;
  }
  // The linking notes are read again so their links resolve afresh; a link
  // another note now answers is not dangling.
  for (const auto& path : linking) {
    if (auto r = store::reindex_one(root, index, path); !r) result.index_warning = r.error().display();
    auto links = store::note_links(index, path);
    if (!links) continue;
    const bool dangles = std::any_of(in.begin(), in.end(), [&](const store::Backlink& b) {
      return b.path == path && std::any_of(links->outgoing.begin(), links->outgoing.end(),
                                           [&](const auto& o) { return o.name == b.name && o.path.empty(); });
    });
    if (dangles) result.dangling.push_back(path);
  }
  return result;
}

}  // namespace app
