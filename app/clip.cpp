#include "app/clip.h"

#include "app/options.h"
#include "notefile/date.h"
#include "notefile/folder.h"
#include "notefile/note_format.h"

namespace app {

Expected<ClipOutcome> clip_page(const Context& context, ClipRequest request) {
  auto clipped = clip::clip(request.html ? clip::ClipSource::Html(std::move(*request.html), request.url)
                                         : clip::ClipSource::Url(request.url));
  if (!clipped) return failure(std::move(clipped.error()), 1);
  ClipOutcome outcome{std::move(*clipped), std::nullopt};
  if (!request.write) return outcome;
  const auto picked = folder_named(request.folder);
  if (!picked) return std::unexpected(picked.error());
  vault::CaptureRequest capture;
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
  notefile::Fields fields{{"type", "raw"}, {"title", result.title}};
  for (auto& field : clip::frontmatter_fields(result, {})) fields.push_back(std::move(field));
  fields.emplace_back("ingested", notefile::today());
  return notefile::compose_note(fields, result.markdown);
}

}  // namespace app
