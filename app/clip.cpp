/*
 * Clips a page into a clip::ClipResult and, when asked, files it as a note through vault::capture,
 * first asking the index which notes already record the page's address. With skip_existing and
 * write, clip_page asks twice: before any fetch with the address as given, and again after
 * clipping with both that address and the source address the clip reports. notes_holding redacts
 * each address before querying and gives an empty list on any index trouble. clip_note_markdown
 * builds a note's text without capturing it.
 */
#include "app/clip.h"

#include <algorithm>

#include "app/options.h"
#include "notefile/date.h"
#include "notefile/folder.h"
#include "notefile/note_format.h"
#include "secrets/redact.h"
#include "store/source_query.h"

namespace app {

namespace {

// The notes whose recorded source is one of the addresses, by path. The
// index holds addresses as notes hold them: redacted. Trouble with the
// index finds none: the note is the record, and the check only a courtesy.
std::vector<std::string> notes_holding(const Context& context, std::initializer_list<std::string_view> urls) {
  std::vector<std::string> found;
  auto lease = open_index(context);
  // An index that cannot be opened yields no notes, so the caller goes on as if none held the
  // address.
  if (!lease) return found;
  const secrets::SecretRedactor redactor;
  for (const auto url : urls) {
    if (url.empty()) continue;
    // A query that fails for one address is skipped, and the other addresses still count.
    auto paths = store::notes_from_source(lease->get(), redactor.redact(url).text);
    if (!paths) continue;
    for (auto& p : *paths) {
      // The given and fetched addresses can both lead to the same note, so each path is kept once.
      if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(std::move(p));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

Expected<ClipOutcome> clip_page(const Context& context, ClipRequest request) {
  if (request.write && request.skip_existing) {
    // Known before fetching: nothing is fetched.
    if (auto existing = notes_holding(context, {request.url}); !existing.empty()) {
      // No fetch happens on this path, so the returned clip is empty.
      return ClipOutcome{
          .clip = {}, .captured = std::nullopt, .existing = std::move(existing), .skipped = true};
    }
  }
  auto clipped = clip::clip(request.html ? clip::ClipSource::Html(std::move(*request.html), request.url)
                                         : clip::ClipSource::Url(request.url));
  if (!clipped) return failure(std::move(clipped.error()), 1);
  ClipOutcome outcome{
      .clip = std::move(*clipped), .captured = std::nullopt, .existing = {}, .skipped = false};
  if (!request.write) return outcome;
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  // The clip's source address can differ from the one requested, so both are looked up.
  outcome.existing = notes_holding(context, {request.url, outcome.clip.source_url});
  if (request.skip_existing && !outcome.existing.empty()) {
    outcome.skipped = true;
    return outcome;
  }
  vault::CaptureRequest capture;
  // The clip is filed under Raw unless a folder was named.
  capture.folder = picked->value_or(notefile::Folder::Raw);
  capture.title = outcome.clip.title;
  capture.fields = clip::frontmatter_fields(outcome.clip, request.tags);
  capture.body = outcome.clip.markdown;
  auto captured = vault::capture(context.places.vault_root, context.places.index_path, capture);
  if (!captured) return failure(captured.error());
  outcome.captured = std::move(*captured);
  return outcome;
}

std::string clip_note_markdown(const clip::ClipResult& result) {
  // type and title come first, then the clip's fields with no tags, then today's date as ingested.
  notefile::Fields fields{{"type", "raw"}, {"title", result.title}};
  for (auto& field : clip::frontmatter_fields(result, {})) fields.push_back(std::move(field));
  fields.emplace_back("ingested", notefile::today());
  return notefile::compose_note(fields, result.markdown);
}

}  // namespace app
