// The verbs that read or rebuild the index: search, list, reindex.
#include <exception>
#include <string>

#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/open_index.h"
#include "cli/progress.h"
#include "cli/verbs.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/folder.h"
#include "vault/index.h"
#include "vault/index_health.h"
#include "vault/location.h"
#include "vault/reindex.h"
#include "vault/tags_query.h"

namespace cli {

namespace {

// One line of compact JSON, or the fallback should serialisation fail.
void print_json(const util::Json& j, const char* fallback) {
  std::string line;
  try {
    line = util::dump(j);
  } catch (const std::exception&) {
    line = fallback;
  }
  out(line + "\n");
}

util::Json note_json(const vault::Note& n) {
  util::Json j = util::Json::object();
  j["path"] = n.path;
  j["folder"] = n.folder;
  j["title"] = n.title;
  j["note_type"] = n.note_type;
  j["source_url"] = n.source_url;
  j["tags"] = n.tags;
  j["status"] = n.status;
  j["credibility"] = n.credibility;
  j["frontmatter_json"] = n.frontmatter_json;
  j["mtime"] = n.mtime;
  j["size"] = n.size;
  j["created_at"] = n.created_at;
  return j;
}

// The --tag values, trimmed; a blank one is a usage failure.
std::expected<std::vector<std::string>, Fail> tag_options(const Flags& flags) {
  std::vector<std::string> tags;
  for (const auto& v : flags.all_values("tag")) {
    const auto t = util::trim(v);
    if (t.empty()) return fail("--tag needs a tag, got " + util::quoted(v), 2);
    tags.emplace_back(t);
  }
  return tags;
}

std::string join_positionals(const Flags& flags) {
  std::string query;
  for (const auto& p : flags.positional) {
    if (!query.empty()) query += ' ';
    query += p;
  }
  return query;
}

}  // namespace

Outcome cmd_search(const Flags& flags) {
  if (flags.positional.empty()) {
    return fail("a query is required — try `vorna quelm search \"scaling laws\"`", 2);
  }
  const std::string query = join_positionals(flags);
  if (const auto n = vault::distinct_terms(vault::tokens(query)).size(); n > vault::kMaxSearchTerms) {
    return fail("too many search terms (" + std::to_string(n) + " different words; at most " +
                    std::to_string(vault::kMaxSearchTerms) + ") — search for fewer words",
                2);
  }
  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  const auto tags = tag_options(flags);
  if (!tags) return std::unexpected(tags.error());
  auto limit = flags.limit(10);
  if (!limit) return std::unexpected(limit.error());
  auto opened = open_index();
  if (!opened) return fail(opened.error());
  vault::Index& index = opened->get();
  auto hits = *picked || !tags->empty() ? vault::search_filtered(index, query, *picked, *tags, *limit)
                                        : index.search(query, *limit);
  if (!hits) return fail(hits.error());

  if (flags.json()) {
    util::Json arr = util::Json::array();
    for (const auto& h : *hits) {
      util::Json j = util::Json::object();
      j["path"] = h.path;
      j["title"] = h.title;
      j["folder"] = h.folder;
      j["snippet"] = h.snippet;
      arr.push_back(std::move(j));
    }
    print_json(arr, "[]");
    return {};
  }
  if (hits->empty()) {
    err("no hits for " + util::quoted(query) +
        " — if the vault has notes but search does not see them, run `vorna quelm reindex --all`\n");
    return {};
  }
  // Fields come from note files and clipped pages: their control
  // characters are escaped, so a line feed or tab in a name cannot forge
  // lines or columns and no escape sequence reaches the terminal.
  std::string text;
  for (const auto& h : *hits) {
    std::string snippet = h.snippet;
    for (char& c : snippet) {
      if (c == '\n') c = ' ';
    }
    text += util::escape_controls(h.path) + "\t" + util::escape_controls(h.title) + "\t" +
            util::escape_controls(snippet) + "\n";
  }
  out(text);
  return {};
}

Outcome cmd_list(const Flags& flags) {
  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  const std::optional<vault::Folder> folder = *picked;
  const auto tags = tag_options(flags);
  if (!tags) return std::unexpected(tags.error());
  auto limit = flags.limit(20);
  if (!limit) return std::unexpected(limit.error());
  auto opened = open_index();
  if (!opened) return fail(opened.error());
  vault::Index& index = opened->get();
  auto notes =
      tags->empty() ? index.list(folder, *limit) : vault::list_filtered(index, folder, *tags, *limit);
  if (!notes) return fail(notes.error());

  if (flags.json()) {
    util::Json arr = util::Json::array();
    for (const auto& n : *notes) arr.push_back(note_json(n));
    print_json(arr, "[]");
    return {};
  }
  std::string text;
  for (const auto& n : *notes) {
    text += util::escape_controls(n.path) + "\t" + util::escape_controls(n.folder) + "\t" +
            util::escape_controls(n.title) + "\n";
  }
  out(text);
  return {};
}

Outcome cmd_reindex(const Flags& flags) {
  const bool incremental = !flags.has("all");
  const auto root = vault::vault_root();
  if (!incremental) {
    // A full rebuild re-derives everything, so a damaged index (corrupt
    // pages, tables of another shape) is set aside and built afresh. A
    // check that cannot run leaves the file to the open below.
    if (auto moved = vault::set_aside_damaged_index(vault::index_path()); moved && *moved) warn(**moved);
  }
  auto index = vault::Index::open(vault::index_path());
  if (!index) return fail(index.error());
  // A progress line on a terminal's standard error; nothing anywhere else.
  Progress progress("notes", 0);
  vault::ReindexLimits limits;
  limits.progress = phase_updates(progress, "notes");
  auto report = vault::reindex(root, *index, incremental, limits);
  progress.finish();
  if (!report) return fail(report.error());

  if (flags.json()) {
    util::Json j = util::Json::object();
    j["scanned"] = report->scanned;
    j["indexed"] = report->indexed;
    j["unchanged"] = report->unchanged;
    j["pruned"] = report->pruned;
    print_json(j, "{}");
    return {};
  }
  out("scanned " + std::to_string(report->scanned) + " · indexed " + std::to_string(report->indexed) +
      " · unchanged " + std::to_string(report->unchanged) + " · pruned " + std::to_string(report->pruned) +
      "\n");
  return {};
}

}  // namespace cli
