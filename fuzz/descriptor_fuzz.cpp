// Project descriptors (project.toml) of arbitrary text.
#include "core/descriptor.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = core::parse(fuzz_text(data, size), "/p/project.toml");
  // A parsed descriptor must carry a plain name, and a refusal must name the path it was given,
  // whatever the text held.
  if (parsed) {
    FUZZ_CHECK(core::is_plain_name(parsed->name));
  } else {
    const std::string message = parsed.error().message();
    FUZZ_CHECK(message.starts_with("/p/project.toml"));
  }
  return 0;
}
