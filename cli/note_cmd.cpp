#include <algorithm>

#include <unistd.h>

#include "cli/editor.h"
#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/capture.h"
#include "vault/date.h"
#include "vault/folder.h"
#include "vault/location.h"
#include "vault/redact.h"
#include "vault/writer.h"

namespace cli {

namespace {

struct Lifted {
  std::string body;
  std::vector<vault::SecretHit> hits;
};

// Moves the header block at the start of the body into the extra fields,
// after the note's own; where both name a key the note's own value stays.
// The body is redacted whole first, as it would be as the note's body, so
// a secret keeps the name beside it that marks it; its hits are returned.
Lifted lift_header(std::string_view body, vault::Fields& extra) {
  auto redacted = vault::SecretRedactor().redact(body);
  vault::HeaderBlock block = vault::read_header(redacted.text);
  auto taken = [&](std::string_view key) {
    if (key == "type" || key == "title" || key == "ingested") return true;
    return std::any_of(extra.begin(), extra.end(), [&](const auto& f) { return f.first == key; });
  };
  bool first = true;
  for (auto& [key, value] : block.fields) {
    if (taken(key)) continue;
    if (first) {
      // The note's own date goes before the body's fields.
      extra.emplace_back("ingested", vault::today());
      first = false;
    }
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    extra.emplace_back(key, std::move(value));
  }
  // The body keeps the line breaks it ended with.
  std::string_view text = redacted.text;
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  if (!block.body.empty()) block.body += text.substr(end);
  return {std::move(block.body), std::move(redacted.hits)};
}

// The body of a new note, typed in the editor; an empty save cancels.
std::expected<std::string, Fail> edit_new_body() {
  auto session = EditSession::run("", "new-note.md");
  if (!session) return std::unexpected(session.error());
  if (util::is_blank(session->text())) return fail("the editor saved an empty note — nothing written", 1);
  return session->text();
}

}  // namespace

Outcome cmd_note(const Flags& flags) {
  const auto& pos = flags.positional;
  if (pos.empty())
    return fail("a title is required — try `vorna quelm note \"What I learned\" < notes.md`", 2);
  if (pos.size() > 1) {
    std::string joined;
    for (const auto& p : pos) {
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    return fail("one title only (got " + std::to_string(pos.size()) + ") — quote it: `vorna quelm note \"" +
                    util::to_valid_utf8(joined) + "\"`",
                2);
  }
  const std::string& title = pos.front();
  // At a terminal with no --file, the body is written in the editor.
  auto body = !flags.value("file") && isatty(STDIN_FILENO) ? edit_new_body() : read_body(flags.value("file"));
  if (!body) return std::unexpected(body.error());
  if (util::is_blank(*body)) return fail("empty body — pipe markdown on stdin or pass --file <path>", 2);

  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  vault::CaptureRequest request;
  request.folder = picked->value_or(vault::Folder::Raw);
  request.title = title;
  vault::Fields& extra = request.fields;
  if (auto url = flags.value("url"); url && !url->empty()) extra.emplace_back("source-url", *url);
  if (auto tags = flags.tags(); !tags.empty()) {
    std::string joined;
    for (const auto& t : tags) {
      if (!joined.empty()) joined += ", ";
      joined += t;
    }
    extra.emplace_back("tags", joined);
  }

  // A body that brings its own header: its fields follow the note's own.
  std::vector<vault::SecretHit> lifted_hits;
  if (vault::read_header(*body).all_fields) {
    auto lifted = lift_header(*body, extra);
    *body = std::move(lifted.body);
    lifted_hits = std::move(lifted.hits);
  }
  request.body = std::move(*body);
  if (flags.has("dry-run")) {
    auto composed = vault::compose_for_write(request.folder, request.title, request.fields, request.body);
    out(composed.text + "\n");
    std::fflush(stdout);
    composed.hits.insert(composed.hits.end(), lifted_hits.begin(), lifted_hits.end());
    report_redactions(composed.hits);
    return {};
  }
  request.overwrite = flags.value("overwrite");
  const auto root = vault::vault_root();
  auto captured = vault::capture(root, vault::index_path(), request);
  if (!captured) return fail(captured.error());
  captured->hits.insert(captured->hits.end(), lifted_hits.begin(), lifted_hits.end());
  report_captured(root, *captured, flags.json());
  return {};
}

}  // namespace cli
