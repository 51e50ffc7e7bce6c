// The HTML layer on arbitrary pages: parsing, selection, text, serialisation
// and removal. The first line of the input is also tried as a selector.
#include "fuzz/check.h"
#include "html/html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  html::Document doc = html::Document::parse(text);
  FUZZ_CHECK(doc.root() && doc.head() && doc.body());

  (void)html::select(doc, text.substr(0, text.find('\n')));
  const auto found = html::select(doc, "article, main, [role=main], .content, #main, a[href^=http], p");
  for (const auto& e : found) {
    FUZZ_CHECK(e.text().size() == e.text_length());
    (void)e.attrs();
    (void)e.tag();
  }
  const std::string serialised = doc.body().outer_html();
  for (const auto& e : html::select(doc.body(), "script, style, nav, p")) doc.remove(e);
  (void)doc.root().inner_html();
  (void)doc.root().text();
  (void)serialised;
  return 0;
}
