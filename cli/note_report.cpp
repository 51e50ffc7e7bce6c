#include "cli/note_report.h"
#include "util/charset.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "cli/io.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"

namespace cli {

std::expected<std::string, Fail> read_body(const std::optional<std::string>& file, const BodyLimit& limit) {
  if (!file || *file == "-") {
    // A captured run never reads the real standard input: it may carry
    // something else (the MCP server's messages).
    if (const Capture* capture = active_capture()) {
      const std::string text = capture->input.value_or("");
      if (!util::valid_utf8(text)) return fail("read stdin: " + std::string(util::kInvalidUtf8), 1);
      return text;
    }
    auto text = util::read_fd_bytes(STDIN_FILENO, limit.bytes, limit.what);
    if (text && !util::valid_utf8(*text)) text = std::unexpected(std::string(util::kInvalidUtf8));
    if (!text) return fail("read stdin: " + text.error(), 1);
    return std::move(*text);
  }
  auto text = util::read_file_text(*file, limit.bytes, limit.what);
  if (!text) return fail("cannot read " + util::to_valid_utf8(*file) + ": " + text.error(), 1);
  return std::move(*text);
}

std::expected<std::string, Fail> read_page(const std::optional<std::string>& file) {
  if (!file || *file == "-") {
    if (const Capture* capture = active_capture()) return util::decode_page(capture->input.value_or(""), "");
  }
  auto bytes = (!file || *file == "-")
                   ? util::read_fd_bytes(STDIN_FILENO, kPageFileLimit.bytes, kPageFileLimit.what)
                   : util::read_file_bytes(*file, kPageFileLimit.bytes, kPageFileLimit.what);
  if (!bytes) {
    if (!file || *file == "-") return fail("read stdin: " + bytes.error(), 1);
    return fail("cannot read " + util::to_valid_utf8(*file) + ": " + bytes.error(), 1);
  }
  return util::decode_page(*bytes, "");
}

namespace {

// A report names at most this many hits, then counts the rest, so that a
// body with a great many secrets still gets a short report.
constexpr std::size_t kHitsShown = 100;
// Labels and placeholders longer than this are cut in reports (a label is
// a variable name, which may be as long as the text).
constexpr std::size_t kTextShown = 200;

std::string shown(std::string_view text) {
  const std::string_view head = util::take_code_points(text, kTextShown);
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "\xE2\x80\xA6";
}

}  // namespace

void report_redactions(const std::vector<vault::SecretHit>& hits) {
  if (hits.empty()) return;
  std::string labels;
  for (std::size_t i = 0; i < hits.size() && i < kHitsShown; ++i) {
    if (!labels.empty()) labels += ", ";
    labels += shown(hits[i].name);
  }
  if (hits.size() > kHitsShown) labels += " and " + std::to_string(hits.size() - kHitsShown) + " more";
  warn("redacted " + std::to_string(hits.size()) + " secret(s) before writing (" + labels +
       ") — the note records that they existed, not what they were; rotate anything live");
}

void report_captured(const std::filesystem::path& root, const vault::Captured& outcome, bool json) {
  const auto& index_warning = outcome.index_warning;
  if (json) {
    util::Json j = util::Json::object();
    j["path"] = outcome.path;
    j["absolute"] = util::display_path(root / outcome.path);
    util::Json redactions = util::Json::array();
    for (std::size_t i = 0; i < outcome.hits.size() && i < kHitsShown; ++i) {
      util::Json o = util::Json::object();
      o["name"] = shown(outcome.hits[i].name);
      o["placeholder"] = shown(outcome.hits[i].placeholder);
      redactions.push_back(std::move(o));
    }
    j["redactions"] = std::move(redactions);
    if (outcome.hits.size() > kHitsShown) j["redactions_more"] = outcome.hits.size() - kHitsShown;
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
