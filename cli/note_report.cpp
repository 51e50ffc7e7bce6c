#include "cli/note_report.h"

#include <unistd.h>

#include "cli/io.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"
#include "vault/index.h"
#include "vault/location.h"
#include "vault/reindex.h"

namespace cli {

std::expected<std::string, Fail> read_body(const std::optional<std::string>& file) {
  if (!file || *file == "-") {
    // A captured run never reads the real standard input: it may carry
    // something else (the MCP server's messages).
    if (const Capture* capture = active_capture()) {
      const std::string text = capture->input.value_or("");
      if (!util::valid_utf8(text)) return fail("read stdin: " + std::string(util::kInvalidUtf8), 1);
      return text;
    }
    auto text = util::read_fd_bytes(STDIN_FILENO);
    if (text && !util::valid_utf8(*text)) text = std::unexpected(std::string(util::kInvalidUtf8));
    if (!text) return fail("read stdin: " + text.error(), 1);
    return std::move(*text);
  }
  auto text = util::read_file_text(*file);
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

void report_written(const std::filesystem::path& root, const vault::WriteOutcome& outcome, bool json) {
  std::optional<std::string> index_warning;
  {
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
