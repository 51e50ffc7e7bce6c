/*
 * Finds or creates the note for one date and adds text to it under a time heading. daily_note
 * checks the date, picks the folder (inbox by default) and builds the path folder/date.md. An
 * existing file goes to append_to, which edits through begin_edit_at and save_edit so that a
 * change made meanwhile refuses the write. A missing file is created through capture_note, or
 * through vault::capture with an empty body when there is nothing to write. A template is applied
 * only when the note is new.
 */
#include "app/daily.h"

#include "app/edit.h"
#include "app/note.h"
#include "app/options.h"
#include "app/template.h"
#include "notefile/date.h"
#include "notefile/folder.h"
#include "util/file_kind.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/capture.h"

namespace app {

namespace {

// The text under its time heading, ending with a line feed.
std::string timed_section(std::string_view time, std::string_view text) {
  // For time "09:30" and text "milk", gives "## 09:30\n\nmilk\n".
  std::string section = "## ";
  section += time;
  section += "\n\n";
  section += text;
  if (!section.ends_with('\n')) section += '\n';
  return section;
}

Expected<DailyResult> append_to(const Context& context, const std::string& rel, const std::string& section) {
  DailyResult result{.path = rel, .created = false, .appended = false, .hits = {}, .index_warning = {}};
  // Blank text leaves an existing day's note untouched and reports nothing appended.
  if (section.empty()) return result;
  auto target = begin_edit_at(context, rel);
  if (!target) return std::unexpected(target.error());
  std::string text = target->original;
  // These two steps leave one blank line before the new heading: "a" and "a\n" both become
  // "a\n\n## ...", while an empty file gets the section alone.
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  if (!text.empty()) text += '\n';
  text += section;
  auto saved = save_edit(context, *target, text);
  if (!saved) {
    // A change made by another writer gets a message asking to retry; any other refusal passes on
    // its detail with code 1.
    if (saved.error().kind == EditRefused::Kind::Changed) {
      return failure(rel + " changed while the text was being added — nothing written; try again", 1);
    }
    return failure(saved.error().detail, 1);
  }
  result.appended = true;
  result.hits = std::move(saved->hits);
  result.index_warning = std::move(saved->index_warning);
  return result;
}

}  // namespace

Expected<DailyResult> daily_note(const Context& context, DailyRequest request) {
  const std::string date = request.date.value_or(notefile::today());
  // A well-formed date that is not on the calendar is refused as well, with code 2.
  if (!notefile::is_calendar_date(date)) {
    return failure("not a date: " + util::quoted(date) + " — write it YYYY-MM-DD, e.g. 2026-03-01", 2);
  }
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  const notefile::Folder folder = picked->value_or(notefile::Folder::Inbox);
  const std::string rel = std::string(notefile::folder_dir(folder)) + "/" + date + ".md";
  // The time is read once, so the heading and the template's time agree.
  const std::string time = notefile::time_of_day();
  const std::string section =
      util::is_blank(request.text) ? std::string() : timed_section(time, request.text);

  // An existing note is only appended to; the template is not used.
  if (util::path_exists(context.places.vault_root / rel)) return append_to(context, rel, section);

  std::string body = section;
  if (request.template_name) {
    auto filled = fill_template(context, *request.template_name,
                                {.title = date, .date = date, .time = time, .body = section});
    if (!filled) return std::unexpected(filled.error());
    body = std::move(*filled);
  }
  DailyResult result{
      .path = {}, .created = true, .appended = !section.empty(), .hits = {}, .index_warning = {}};
  // Reached with blank text and no template, or a template that fills in blank.
  if (util::is_blank(body)) {
    // A day's note with nothing in it yet: its header alone.
    vault::CaptureRequest capture{.folder = folder, .title = date, .fields = {}, .body = "", .overwrite = {}};
    auto captured = vault::capture(context.places.vault_root, context.places.index_path, capture);
    if (!captured) return failure(captured.error());
    result.path = std::move(captured->path);
    result.index_warning = std::move(captured->index_warning);
    return result;
  }
  // The folder goes through as its type word and the date as the title; the hits are the secrets
  // redacted before writing.
  auto noted = capture_note(context, {.title = date,
                                      .body = std::move(body),
                                      .folder = std::string(notefile::type_word(folder)),
                                      .tags = {},
                                      .url = {},
                                      .overwrite = {},
                                      .dry_run = false,
                                      .template_name = {}});
  if (!noted) return std::unexpected(noted.error());
  result.path = std::move(noted->captured.path);
  result.hits = std::move(noted->captured.hits);
  result.index_warning = std::move(noted->captured.index_warning);
  return result;
}

}  // namespace app
