// Main-content extraction and the Markdown conversion of its result, on
// arbitrary pages: what a clip does between fetching and writing.
#include "clip/extract_content.h"
#include "clip/markdown.h"
#include "fuzz/check.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page = fuzz_text(data, size);
  const clip::MainContent content = clip::extract_main_content(page);
  FUZZ_CHECK(!content.title.empty());

  const std::string markdown = clip::html_to_markdown(content.html);
  FUZZ_CHECK(markdown.size() <= clip::kMarkdownLimit + clip::kTruncationMarker.size());
  if (util::valid_utf8(page)) FUZZ_CHECK(util::valid_utf8(markdown));
  return 0;
}
