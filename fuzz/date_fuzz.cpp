// The ISO 8601 stamp reader on arbitrary text.
#include <cmath>

#include "fuzz/check.h"
#include "notefile/date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto t = notefile::parse_stamp(fuzz_text(data, size));
  if (t) {
    FUZZ_CHECK(std::isfinite(*t));
    // Whole seconds.
    FUZZ_CHECK(*t == std::floor(*t));
  }
  return 0;
}
