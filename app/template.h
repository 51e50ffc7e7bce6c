#pragma once
// Note templates: Markdown files in the vault's Tools/templates/ that a new
// note's body starts from.
#include <string>
#include <string_view>

#include "app/context.h"

namespace app {

// What a template's placeholders are filled with.
struct TemplateValues {
  std::string title;  // {{title}}
  std::string date;  // {{date}}, YYYY-MM-DD
  std::string time;  // {{time}}, HH:MM
  std::string body;  // {{body}}; at the end when the template has no {{body}}
};

// The template NAME's text with its placeholders filled in one pass (a value
// holding a placeholder is not filled again). Fails with code 2 for a name
// that is not a plain file name, with code 1 when the template is missing.
[[nodiscard]] Expected<std::string> fill_template(const Context& context, std::string_view name,
                                                  const TemplateValues& values);

// The template's text with the placeholders filled; no file is read.
[[nodiscard]] std::string fill_placeholders(std::string_view text, const TemplateValues& values);

}  // namespace app
