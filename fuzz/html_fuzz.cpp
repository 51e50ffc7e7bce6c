// The HTML layer on arbitrary pages: parsing, selection, text, serialisation
// and removal. The first line of the input is also tried as a selector.
#include "html/html.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  clip::html::Document doc = clip::html::Document::parse(text);
  FUZZ_CHECK(doc.root() && doc.head() && doc.body());

  (void)clip::html::select(doc, text.substr(0, text.find('\n')));
  const auto found = clip::html::select(doc, "article, main, [role=main], .content, #main, a[href^=http], p");
  for (const auto& e : found) {
    FUZZ_CHECK(e.text().size() == e.text_length());
    (void)e.attrs();
    (void)e.tag();
  }
  const std::string serialised = doc.body().outer_html();
  for (const auto& e : clip::html::select(doc.body(), "script, style, nav, p")) doc.remove(e);
  (void)doc.root().inner_html();
  (void)doc.root().text();
  (void)serialised;
  return 0;
}
