#include "render/captured.h"

#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace render {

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

util::Json captured_json(const std::filesystem::path& root, const vault::Captured& captured) {
  util::Json j = util::Json::object();
  j["path"] = captured.path;
  j["absolute"] = util::display_path(root / captured.path);
  util::Json redactions = util::Json::array();
  for (std::size_t i = 0; i < captured.hits.size() && i < kHitsShown; ++i) {
    util::Json o = util::Json::object();
    o["name"] = shown(captured.hits[i].name);
    o["placeholder"] = shown(captured.hits[i].placeholder);
    redactions.push_back(std::move(o));
  }
  j["redactions"] = std::move(redactions);
  if (captured.hits.size() > kHitsShown) j["redactions_more"] = captured.hits.size() - kHitsShown;
  j["index_warning"] = captured.index_warning ? util::Json(*captured.index_warning) : util::Json(nullptr);
  return j;
}

std::optional<std::string> redaction_warning(const std::vector<secrets::SecretHit>& hits) {
  if (hits.empty()) return std::nullopt;
  std::string labels;
  for (std::size_t i = 0; i < hits.size() && i < kHitsShown; ++i) {
    if (!labels.empty()) labels += ", ";
    labels += shown(hits[i].name);
  }
  if (hits.size() > kHitsShown) labels += " and " + std::to_string(hits.size() - kHitsShown) + " more";
  return "redacted " + std::to_string(hits.size()) + " secret(s) before writing (" + labels +
         ") — the note records that they existed, not what they were; rotate anything live";
}

std::vector<std::string> captured_warnings(const vault::Captured& captured) {
  std::vector<std::string> warnings;
  if (auto w = redaction_warning(captured.hits)) warnings.push_back(std::move(*w));
  if (captured.index_warning) {
    warnings.push_back("note written but not indexed (" + *captured.index_warning +
                       ") — run `vorna quelm reindex --all`");
  }
  return warnings;
}

std::string warning_line(std::string_view message) {
  return "vorna-quelm: " + util::escape_controls(secrets::SecretRedactor().redact(message).text);
}

}  // namespace render
