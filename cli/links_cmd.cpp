// links: one note's outgoing links and backlinks, or the vault's dangling
// links (--unresolved) or orphan notes (--orphans).
#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/open_index.h"
#include "cli/verbs.h"
#include "util/json.h"
#include "vault/index.h"
#include "vault/links_query.h"
#include "vault/location.h"

namespace cli {

namespace {

Outcome print_note_links(const std::string& path, const vault::NoteLinks& links, bool json) {
  if (json) {
    util::Json j = util::Json::object();
    j["path"] = path;
    util::Json outgoing = util::Json::array();
    for (const auto& l : links.outgoing) {
      util::Json o = util::Json::object();
      o["name"] = l.name;
      o["path"] = l.path.empty() ? util::Json(nullptr) : util::Json(l.path);
      o["kind"] = l.kind;
      outgoing.push_back(std::move(o));
    }
    util::Json backlinks = util::Json::array();
    for (const auto& l : links.backlinks) {
      util::Json o = util::Json::object();
      o["path"] = l.path;
      o["name"] = l.name;
      o["kind"] = l.kind;
      backlinks.push_back(std::move(o));
    }
    j["outgoing"] = std::move(outgoing);
    j["backlinks"] = std::move(backlinks);
    out(util::dump(j) + "\n");
    return {};
  }
  std::string text;
  for (const auto& l : links.outgoing) {
    text += "out\t" + l.name + "\t" + (l.path.empty() ? "(unresolved)" : l.path) + "\t" + l.kind + "\n";
  }
  for (const auto& l : links.backlinks) text += "in\t" + l.path + "\t" + l.name + "\t" + l.kind + "\n";
  out(text);
  return {};
}

}  // namespace

Outcome cmd_links(const Flags& flags) {
  const bool unresolved = flags.has("unresolved"), orphans = flags.has("orphans");
  if (unresolved && orphans) return fail("--unresolved and --orphans are separate reports — give one", 2);
  if (!unresolved && !orphans && flags.positional.empty()) {
    return fail(
        "a vault-relative path is required — e.g. `vorna quelm links Raw/some-note.md`, or "
        "`vorna quelm links --unresolved`",
        2);
  }
  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  std::string path;
  if (!unresolved && !orphans) {
    auto rel = vault::indexed_path(vault::vault_root(), flags.positional.front());
    if (!rel) return fail(rel.error());
    path = std::move(*rel);
  }
  auto opened = open_index();
  if (!opened) return fail(opened.error());
  vault::Index& index = opened->get();

  if (unresolved) {
    auto targets = vault::dangling_targets(index, *picked);
    if (!targets) return fail(targets.error());
    if (flags.json()) {
      util::Json arr = util::Json::array();
      for (const auto& t : *targets) {
        util::Json o = util::Json::object();
        o["name"] = t.name;
        o["count"] = t.notes.size();
        o["notes"] = t.notes;
        arr.push_back(std::move(o));
      }
      out(util::dump(arr) + "\n");
      return {};
    }
    std::string text;
    for (const auto& t : *targets) {
      for (const auto& n : t.notes) text += t.name + "\t" + std::to_string(t.notes.size()) + "\t" + n + "\n";
    }
    out(text);
    return {};
  }
  if (orphans) {
    auto notes = vault::orphan_notes(index, *picked);
    if (!notes) return fail(notes.error());
    if (flags.json()) {
      util::Json arr = util::Json::array();
      for (const auto& n : *notes) {
        util::Json o = util::Json::object();
        o["path"] = n.path;
        o["title"] = n.title;
        arr.push_back(std::move(o));
      }
      out(util::dump(arr) + "\n");
      return {};
    }
    std::string text;
    for (const auto& n : *notes) text += n.path + "\t" + n.title + "\n";
    out(text);
    return {};
  }
  auto links = vault::note_links(index, path);
  if (!links) return fail(links.error());
  return print_note_links(path, *links, flags.json());
}

}  // namespace cli
