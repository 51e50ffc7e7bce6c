// A whole clip of HTML in hand, as `clip --write` does it: extraction,
// Markdown, metadata, credibility, the JSON form, then the note the writer
// composes from it, read back. The first line of the input is the page URL.
#include "clip/pipeline.h"
#include "fuzz/check.h"
#include "notefile/note_format.h"
#include "render/clip_render.h"
#include "util/json.h"
#include "vault/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  const std::size_t nl = text.find('\n');
  const std::string url(text.substr(0, nl));
  const std::string html(nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1));

  const auto result = clip::clip(clip::ClipSource::Html(html, url));
  // Without fetching, the one failure is a page with no readable text.
  if (!result) {
    FUZZ_CHECK(result.error() == clip::kNoReadableContent);
    return 0;
  }
  FUZZ_CHECK(!result->title.empty());
  FUZZ_CHECK(util::Json::accept(util::dump(render::clip_to_json(*result))));

  // Nothing on the page can change the header fields the program sets.
  const notefile::Fields fields = clip::frontmatter_fields(*result, {"x"});
  const vault::ComposedNote note =
      vault::compose_for_write(notefile::Folder::Raw, result->title, fields, result->markdown);
  const notefile::Frontmatter back = notefile::split_frontmatter(note.text);
  const auto type = back.header.find("type");
  FUZZ_CHECK(type != back.header.end() && type->second == "raw");
  const auto tags = back.header.find("tags");
  FUZZ_CHECK(tags != back.header.end() && tags->second == "web, ingest, x");
  return 0;
}
