// The HTML-to-Markdown converter on arbitrary content HTML.
#include "clip/markdown.h"
#include "fuzz/check.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html = fuzz_text(data, size);
  const std::string markdown = clip::html_to_markdown(html);
  // The output may exceed the limit only by the length of the truncation marker.
  FUZZ_CHECK(markdown.size() <= clip::kMarkdownLimit + clip::kTruncationMarker.size());
  if (util::valid_utf8(html)) FUZZ_CHECK(util::valid_utf8(markdown));
  (void)clip::finish_markdown(clip::convert_html(html));
  return 0;
}
