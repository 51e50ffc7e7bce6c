// Page metadata (JSON-LD blocks, then meta tags) of arbitrary HTML, and the
// credibility of an arbitrary URL.
#include "clip/metadata.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  (void)clip::extract(text);
  const double c = clip::credibility(text.substr(0, text.find('\n')));
  FUZZ_CHECK(c == 0.0 || c == 0.5 || c == 0.7 || c == 0.85 || c == 0.95);
  return 0;
}
