/*
 * Applies one structured edit to a note: begin_edit loads it, a stale digest is refused,
 * changed_text composes the new text, and save_edit writes it unless the request is a dry run.
 */
#include "app/note_edit.h"

#include "app/edit.h"
#include "app/note_digest.h"
#include "util/fs.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace app {

namespace {

// Why a header field's name cannot be written as one, or nothing.
std::optional<std::string> bad_field_name(std::string_view raw) {
  const std::string_view key = util::trim(raw);
  if (key.empty()) return "a field name is blank";
  // Refuses a name that starts with '#' or '-', holds a colon, tab or line break, or has
  // surrounding white space, which makes the trimmed key differ from raw.
  if (key.front() == '#' || key.front() == '-' || key.find_first_of(":\n\r\t") != std::string_view::npos ||
      key != raw) {
    return "not a field name: " + util::quoted(raw);
  }
  return std::nullopt;
}

Expected<std::string> changed_text(const std::string& original, const NoteEditRequest& request) {
  std::string text = original;
  // The body change is applied first and the field changes go onto its result; only a section
  // change can fail here.
  switch (request.change) {
    case BodyChange::none:
      break;
    case BodyChange::replace:
      text = notefile::with_body(text, request.text);
      break;
    case BodyChange::append:
      text = notefile::with_appended(text, request.text);
      break;
    case BodyChange::prepend:
      text = notefile::with_prepended(text, request.text);
      break;
    case BodyChange::section: {
      auto replaced = notefile::with_section(text, request.heading, request.text);
      if (!replaced) return failure(replaced.error(), 2);
      text = std::move(*replaced);
      break;
    }
  }
  // Every name is checked before any field is set, so one bad name refuses the whole edit.
  for (const auto& [key, value] : request.fields) {
    if (auto why = bad_field_name(key)) return failure(*why, 2);
  }
  if (!request.fields.empty()) text = notefile::with_fields(text, request.fields);
  return text;
}

}  // namespace

Expected<NoteEditResult> edit_note(const Context& context, const NoteEditRequest& request) {
  auto target = begin_edit(context, request.path);
  if (!target) return std::unexpected(target.error());
  // The digest is checked against the text as loaded, before anything is composed.
  if (request.expected_digest && *request.expected_digest != note_digest(target->original)) {
    return failure(
        target->path + " changed since it was read — nothing written; read it again and redo the edit", 1);
  }
  auto text = changed_text(target->original, request);
  if (!text) return std::unexpected(text.error());
  NoteEditResult result{.path = target->path,
                        .changed = *text != target->original,
                        .digest = {},
                        .composed = {},
                        .hits = {},
                        .index_warning = {}};
  // Only a change that blanks the note is refused; an unchanged blank note passes through.
  if (result.changed && util::is_blank(*text)) return failure("the edit would leave the note blank", 2);
  if (request.dry_run) {
    // A dry run shows the text, digest and hits after secret redaction.
    auto redacted = secrets::SecretRedactor().redact(*text);
    result.digest = note_digest(redacted.text);
    result.composed = std::move(redacted.text);
    result.hits = std::move(redacted.hits);
    return result;
  }
  auto saved = save_edit(context, *target, *text);
  if (!saved) {
    // Each refusal save_edit reports maps to its own code and message.
    switch (saved.error().kind) {
      case EditRefused::Kind::Blank:
        return failure("the edit would leave the note blank", 2);
      case EditRefused::Kind::Changed:
        return failure(target->path + " changed while it was being edited — nothing written; read it again",
                       1);
      case EditRefused::Kind::Unwritable:
        return failure(saved.error().detail, 1);
    }
  }
  result.hits = std::move(saved->hits);
  result.index_warning = std::move(saved->index_warning);
  // The note is read back from disk so the digest matches what a later read gives; the composed
  // text is only the fallback.
  auto now = util::read_file_text(target->file);
  result.digest = note_digest(now ? *now : *text);
  return result;
}

}  // namespace app
