#include "cli/note_report.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "cli/io.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"
#include "vault/folder.h"
#include "vault/index.h"
#include "vault/location.h"
#include "vault/reindex.h"

namespace cli {

std::expected<std::string, Fail> read_body(const std::optional<std::string>& file, const BodyLimit& limit) {
  if (!file || *file == "-") {
    auto text = util::read_fd_bytes(STDIN_FILENO, limit.bytes, limit.what);
    if (text && !util::valid_utf8(*text)) text = std::unexpected(std::string(util::kInvalidUtf8));
    if (!text) return fail("read stdin: " + text.error(), 1);
    return std::move(*text);
  }
  auto text = util::read_file_text(*file, limit.bytes, limit.what);
  if (!text) return fail("cannot read " + util::to_valid_utf8(*file) + ": " + text.error(), 1);
  return std::move(*text);
}

void report_redactions(const std::vector<vault::SecretHit>& hits) {
  if (hits.empty()) return;
  std::string labels;
  for (const auto& h : hits) {
    if (!labels.empty()) labels += ", ";
    labels += h.name;
  }
  warn("redacted " + std::to_string(hits.size()) + " secret(s) before writing (" + labels +
       ") — the note records that they existed, not what they were; rotate anything live");
}

namespace {

// Why the index will never hold a note written at this vault-relative path
// (its walk reads only .md files without a leading dot in their path,
// under the folder directories spelt exactly); nothing when it will.
std::optional<std::string> outside_the_index(std::string_view path) {
  if (!vault::folder_from_relative_path(path)) {
    return std::string(path) +
           " is outside the folders the index reads: +Inbox, Raw, Wiki/Summaries, Wiki/Concepts, "
           "Wiki/Entities, Doctrine, spelt with this letter case";
  }
  bool hidden = false;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && path[at] == '.') hidden = true;
    at = end + 1;
  }
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (hidden || name.size() <= 3 || !name.ends_with(".md")) {
    return std::string(path) +
           " is not a note file the index reads: a .md name with no leading dot in the path";
  }
  return std::nullopt;
}

}  // namespace

void report_written(const std::filesystem::path& root, const vault::WriteOutcome& outcome, bool json) {
  std::optional<std::string> index_warning = outside_the_index(outcome.path);
  if (!index_warning) {
    auto index = vault::Index::open(vault::index_path());
    if (!index) {
      index_warning = index.error().display();
    } else if (auto r = vault::reindex_one(root, *index, outcome.path); !r) {
      index_warning = r.error().display();
    }
  }
  if (json) {
    util::Json j = util::Json::object();
    j["path"] = outcome.path;
    j["absolute"] = util::display_path(root / outcome.path);
    util::Json redactions = util::Json::array();
    for (const auto& h : outcome.hits) {
      util::Json o = util::Json::object();
      o["name"] = h.name;
      o["placeholder"] = h.placeholder;
      redactions.push_back(std::move(o));
    }
    j["redactions"] = std::move(redactions);
    j["index_warning"] = index_warning ? util::Json(*index_warning) : util::Json(nullptr);
    out(util::dump(j) + "\n");
  } else {
    out(outcome.path + "\n");
  }
  std::fflush(stdout);
  report_redactions(outcome.hits);
  if (index_warning) {
    warn("note written but not indexed (" + *index_warning + ") — run `vorna quelm reindex --all`");
  }
}

}  // namespace cli
