#include "app/note.h"

#include <algorithm>

#include "app/options.h"
#include "app/template.h"
#include "notefile/date.h"
#include "notefile/note_format.h"
#include "util/unicode.h"
#include "vault/writer.h"

namespace app {

namespace {

struct Lifted {
  std::string body;
  std::vector<secrets::SecretHit> hits;
};

// Moves the header block at the start of the body into the extra fields,
// after the note's own; where both name a key the note's own value stays.
// The body is redacted whole first, as it would be as the note's body, so
// a secret keeps the name beside it that marks it; its hits are returned.
Lifted lift_header(std::string_view body, notefile::Fields& extra) {
  auto redacted = secrets::SecretRedactor().redact(body);
  notefile::HeaderBlock block = notefile::read_header(redacted.text);
  auto taken = [&](std::string_view key) {
    if (key == "type" || key == "title" || key == "ingested") return true;
    return std::any_of(extra.begin(), extra.end(), [&](const auto& f) { return f.first == key; });
  };
  bool first = true;
  for (auto& [key, value] : block.fields) {
    if (taken(key)) continue;
    if (first) {
      // The note's own date goes before the body's fields.
      extra.emplace_back("ingested", notefile::today());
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

}  // namespace

Expected<NoteResult> capture_note(const Context& context, NoteRequest request) {
  if (request.template_name) {
    auto filled = fill_template(context, *request.template_name,
                                {.title = request.title,
                                 .date = notefile::today(),
                                 .time = notefile::time_of_day(),
                                 .body = std::move(request.body)});
    if (!filled) return std::unexpected(filled.error());
    request.body = std::move(*filled);
  }
  if (util::is_blank(request.body))
    return failure("empty body — pipe markdown on stdin or pass --file <path>", 2);
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  vault::CaptureRequest capture;
  capture.folder = picked->value_or(notefile::Folder::Raw);
  capture.title = std::move(request.title);
  notefile::Fields& extra = capture.fields;
  if (request.url && !request.url->empty()) extra.emplace_back("source-url", *request.url);
  if (!request.tags.empty()) {
    std::string joined;
    for (const auto& t : request.tags) {
      if (!joined.empty()) joined += ", ";
      joined += t;
    }
    extra.emplace_back("tags", joined);
  }

  // A body that brings its own header: its fields follow the note's own.
  std::vector<secrets::SecretHit> lifted_hits;
  if (notefile::read_header(request.body).all_fields) {
    auto lifted = lift_header(request.body, extra);
    request.body = std::move(lifted.body);
    lifted_hits = std::move(lifted.hits);
  }
  capture.body = std::move(request.body);
  NoteResult result;
  if (request.dry_run) {
    auto composed = vault::compose_for_write(capture.folder, capture.title, capture.fields, capture.body);
    result.composed = std::move(composed.text);
    result.captured.hits = std::move(composed.hits);
  } else {
    capture.overwrite = std::move(request.overwrite);
    auto captured = vault::capture(context.places.vault_root, context.places.index_path, capture);
    if (!captured) return failure(captured.error());
    result.captured = std::move(*captured);
  }
  result.captured.hits.insert(result.captured.hits.end(), lifted_hits.begin(), lifted_hits.end());
  return result;
}

}  // namespace app
