// File-name stems from arbitrary titles.
#include "fuzz/check.h"
#include "notefile/slug.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view title = fuzz_text(data, size);
  const std::string s = notefile::slug(title);

  FUZZ_CHECK(!s.empty());
  FUZZ_CHECK(util::count_code_points(s) <= 80);
  FUZZ_CHECK(s.front() != '-' && s.back() != '-');
  FUZZ_CHECK(s.find("--") == std::string::npos);
  // A stem never leaves its directory nor hides itself.
  FUZZ_CHECK(s.find('/') == std::string::npos && s.find('\\') == std::string::npos);
  FUZZ_CHECK(s.find('\0') == std::string::npos && s.front() != '.');
  if (util::valid_utf8(title)) FUZZ_CHECK(util::valid_utf8(s));
  return 0;
}
