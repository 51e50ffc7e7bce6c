// Wikilinks and link names of arbitrary note bodies, and their resolution.
#include <re2/re2.h>

#include <set>

#include "fuzz/check.h"
#include "notefile/links.h"
#include "util/unicode.h"

namespace {

// The link targets as the expression's capture group gives them, line by
// line, without the fence rule: every wikilink found must be among them.
std::set<std::string> captured_targets(std::string_view body) {
  static const RE2 re(R"(\[\[([^\[\]|#]+)(?:#[^\[\]|]*)?(?:\|[^\[\]]*)?\]\])");
  std::set<std::string> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    re2::StringPiece rest(body.data() + start, end - start);
    re2::StringPiece target;
    while (RE2::FindAndConsume(&rest, re, &target)) {
      out.insert(std::string(util::trim(std::string_view(target.data(), target.size()))));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz_text(data, size);
  const std::vector<std::string> links = notefile::wikilinks(body);
  const std::set<std::string> targets = captured_targets(body);
  for (const std::string& link : links) FUZZ_CHECK(targets.contains(link));

  std::set<std::string> keys;
  notefile::Resolver resolver;
  for (const std::string& link : links) {
    FUZZ_CHECK(util::trim(link) == link);
    const std::string key = notefile::normalize_link_name(link);
    FUZZ_CHECK(keys.insert(key).second);  // distinct by link key
    FUZZ_CHECK(notefile::normalize_link_name(key) == key);
    resolver.add("Wiki/Concepts/" + link + ".md", link);
  }
  // Without fences, no target is missed.
  if (body.find("```") == std::string_view::npos) {
    for (const std::string& t : targets)
      FUZZ_CHECK(t.empty() || keys.contains(notefile::normalize_link_name(t)));
  }
  (void)notefile::path_stem(body);
  // A link whose text is some note's title finds a note.
  for (const std::string& link : links) FUZZ_CHECK(!resolver.resolve(link).empty());
  return 0;
}
