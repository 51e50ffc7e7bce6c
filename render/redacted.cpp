/*
 * Redacts every string in a JSON value, recursing through arrays and objects. Objects are rebuilt
 * because keys cannot be renamed in place.
 */
#include "render/redacted.h"

namespace render {

void redact_strings(util::Json& j, const secrets::SecretRedactor& redactor) {
  if (j.is_string()) {
    auto& s = j.get_ref<std::string&>();
    s = redactor.redact(s).text;
  } else if (j.is_array()) {
    for (auto& item : j) redact_strings(item, redactor);
  } else if (j.is_object()) {
    util::Json copy = util::Json::object();
    for (auto& [key, value] : j.items()) {
      util::Json v = std::move(value);
      redact_strings(v, redactor);
      // When two keys redact to the same text, the later assignment overwrites the earlier one.
      copy[redactor.redact(key).text] = std::move(v);
    }
    j = std::move(copy);
  }
}

}  // namespace render
