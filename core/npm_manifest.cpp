/*
 * Reads local-path dependencies from package.json text. The text is parsed as untrusted JSON. From
 * four dependency sections it takes string specs starting with file: or link:, strips the
 * five-byte prefix and keeps the rest once each, in first-seen order.
 */
#include <string_view>

#include "core/manifests.h"
#include "util/json.h"

namespace core {

DepList npm_path_deps(std::string_view text) {
  const util::Json doc = util::parse_untrusted(text);
  // Arrays, bare values and anything that fails to parse give an empty list.
  if (!doc.is_object()) return {};
  UniqueValues out;
  for (const char* section :
       {"dependencies", "devDependencies", "optionalDependencies", "peerDependencies"}) {
    const auto it = doc.find(section);
    // A missing section, or one that is not an object, is skipped.
    if (it == doc.end() || !it->is_object()) continue;
    for (const auto& [name, value] : it->items()) {
      if (!value.is_string()) continue;
      const std::string& spec = value.get_ref<const std::string&>();
      // A bare "file:" or "link:" passes and adds an empty string.
      if (spec.size() >= 5 && (spec.starts_with("file:") || spec.starts_with("link:"))) {
        out.add(spec.substr(5));
      }
    }
  }
  return std::move(out).take();
}

}  // namespace core
