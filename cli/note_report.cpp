/*
 * Reading and reporting helpers for the capture verbs: read_body and read_page load a named file
 * or standard input under a size limit, and report_captured and report_redactions print a
 * capture's result to standard output and its warnings to standard error. Standard output is
 * flushed before any warning so the two streams appear in order.
 */
#include "cli/note_report.h"

#include <unistd.h>

#include "cli/io.h"
#include "render/captured.h"
#include "util/charset.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/unicode.h"

namespace cli {

std::expected<std::string, Fail> read_body(const std::optional<std::string>& file, const BodyLimit& limit) {
  if (!file || *file == "-") {
    auto text = util::read_fd_bytes(STDIN_FILENO, limit.bytes, limit.what);
    // Bytes from standard input are checked for valid UTF-8 here, so invalid input fails with the
    // same "read stdin" message as an I/O error.
    if (text && !util::valid_utf8(*text)) text = std::unexpected(std::string(util::kInvalidUtf8));
    if (!text) return fail("read stdin: " + text.error(), 1);
    return std::move(*text);
  }
  auto text = util::read_file_text(*file, limit.bytes, limit.what);
  if (!text) return fail("cannot read " + util::to_valid_utf8(*file) + ": " + text.error(), 1);
  return std::move(*text);
}

std::expected<std::string, Fail> read_page(const std::optional<std::string>& file) {
  // Raw bytes rather than text, since decode_page converts them from the page's declared character
  // set afterwards.
  auto bytes = (!file || *file == "-")
                   ? util::read_fd_bytes(STDIN_FILENO, kPageFileLimit.bytes, kPageFileLimit.what)
                   : util::read_file_bytes(*file, kPageFileLimit.bytes, kPageFileLimit.what);
  if (!bytes) {
    if (!file || *file == "-") return fail("read stdin: " + bytes.error(), 1);
    return fail("cannot read " + util::to_valid_utf8(*file) + ": " + bytes.error(), 1);
  }
  return util::decode_page(*bytes, "");
}

void report_redactions(const std::vector<secrets::SecretHit>& hits) {
  if (auto w = render::redaction_warning(hits)) warn(*w);
}

void report_captured(const std::filesystem::path& root, const vault::Captured& captured, bool json) {
  // In JSON mode the full report is printed; otherwise just the captured note's path on one line.
  out(json ? util::dump(render::captured_json(root, captured)) + "\n" : captured.path + "\n");
  // Flushed so the report precedes the warnings on standard error.
  std::fflush(stdout);
  for (const auto& w : render::captured_warnings(captured)) warn(w);
}

}  // namespace cli
