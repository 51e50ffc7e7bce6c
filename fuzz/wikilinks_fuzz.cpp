// Wikilinks and link names of arbitrary note bodies, and their resolution.
#include <set>

#include "fuzz/check.h"
#include "util/unicode.h"
#include "vault/links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz_text(data, size);
  const std::vector<std::string> links = vault::wikilinks(body);

  std::set<std::string> keys;
  vault::Resolver resolver;
  for (const std::string& link : links) {
    FUZZ_CHECK(util::trim(link) == link);
    const std::string key = vault::normalize_link_name(link);
    FUZZ_CHECK(keys.insert(key).second);  // distinct by link key
    FUZZ_CHECK(vault::normalize_link_name(key) == key);
    resolver.add("Wiki/Concepts/" + link + ".md", link);
  }
  (void)vault::path_stem(body);
  // A link whose text is some note's title finds a note.
  for (const std::string& link : links) FUZZ_CHECK(!resolver.resolve(link).empty());
  return 0;
}
