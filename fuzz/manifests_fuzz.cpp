// Every manifest dependency reader on the same arbitrary text.
#include <set>

#include "core/manifests.h"
#include "fuzz/check.h"

namespace {

// Each reader lists distinct values.
void check_list(const core::DepList& list) {
  // A set keeps one copy of each value, so equal sizes mean no value came back twice; the order is
  // not checked.
  const std::set<std::string> distinct(list.begin(), list.end());
  FUZZ_CHECK(distinct.size() == list.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  check_list(core::npm_path_deps(text));
  check_list(core::cargo_path_deps(text));
  check_list(core::swift_path_deps(text));
  check_list(core::swift_url_deps(text));
  check_list(core::go_replace_deps(text));
  check_list(core::zig_path_deps(text));
  check_list(core::xcode_local_packages(text));
  check_list(core::xcode_git_packages(text));
  // Values quoted after path: within .package( calls must never be empty strings.
  for (const std::string& v : core::quoted_values(text, ".package(", "path:")) FUZZ_CHECK(!v.empty());
  (void)core::manifest_language(text);
  return 0;
}
