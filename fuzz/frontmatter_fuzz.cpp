// The frontmatter reader and the quote remover on arbitrary note text.
#include "fuzz/check.h"
#include "notefile/note_format.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  const notefile::Frontmatter fm = notefile::split_frontmatter(text);

  // Without an opening marker line the whole text is the body.
  const std::string_view first = text.substr(0, text.find('\n'));
  if (util::trim(first) != "---") {
    FUZZ_CHECK(fm.header.empty());
    FUZZ_CHECK(fm.body == text);
  }
  // The body never gains bytes.
  FUZZ_CHECK(fm.body.size() <= text.size());

  // Whatever was read composes into a note again, and that note reads back.
  notefile::Fields fields(fm.header.begin(), fm.header.end());
  const std::string again = notefile::compose_note(fields, fm.body);
  (void)notefile::split_frontmatter(again);

  const std::string unquoted = notefile::unquote(text);
  FUZZ_CHECK(unquoted.size() <= text.size());
  return 0;
}
