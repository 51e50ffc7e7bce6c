/*
 * Fills a template's four placeholders in one left-to-right scan, and loads named templates from
 * the vault's Tools/templates folder. fill_template checks the name, adds .md, reads the file and
 * hands its text to fill_placeholders, which does the substitution without touching disk.
 */
#include "app/template.h"

#include <array>
#include <utility>

#include "util/fs.h"
#include "util/quote.h"

namespace app {

std::string fill_placeholders(std::string_view text, const TemplateValues& values) {
  // The table holds pointers to the caller's strings, so it is valid only for this call.
  const std::array<std::pair<std::string_view, const std::string*>, 4> fills{{
      {"{{title}}", &values.title},
      {"{{date}}", &values.date},
      {"{{time}}", &values.time},
      {"{{body}}", &values.body},
  }};
  std::string out;
  // The reserve is only a first guess: a template with several {{body}} markers grows past it.
  out.reserve(text.size() + values.body.size());
  bool body_placed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("{{", i);
    if (open == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const auto it = std::find_if(fills.begin(), fills.end(),
                                 [&](const auto& f) { return text.substr(open).starts_with(f.first); });
    // An unknown marker such as {{name}} is kept as written, and only its two braces are consumed.
    // A known marker right after them is still found: {{{{title}} gives {{ followed by the title.
    if (it == fills.end()) {
      out += "{{";
      i = open + 2;
      continue;
    }
    out += *it->second;
    if (it->first == "{{body}}") body_placed = true;
    // Scanning resumes after the marker, so text copied in from a value is never searched again.
    i = open + it->first.size();
  }
  if (i < text.size()) out.append(text.substr(i));
  // With no {{body}} marker, a non-empty body goes after a blank line: a template "# T" becomes "#
  // T\n\nbody", and an empty template becomes just the body.
  if (!body_placed && !values.body.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    out += values.body;
  }
  return out;
}

Expected<std::string> fill_template(const Context& context, std::string_view name,
                                    const TemplateValues& values) {
  // A plain name is non-empty, does not start with a dot and holds no slash, backslash or NUL, so
  // it can only name a file directly in Tools/templates.
  const bool plain = !name.empty() && name.front() != '.' &&
                     name.find_first_of("/\\") == std::string_view::npos &&
                     name.find('\0') == std::string_view::npos;
  if (!plain) {
    return failure("template names are plain file names in Tools/templates/ (got " + util::quoted(name) + ")",
                   2);
  }
  std::string file_name(name);
  // "daily" and "daily.md" name the same file.
  if (!file_name.ends_with(".md")) file_name += ".md";
  const auto file = context.places.vault_root / "Tools" / "templates" / file_name;
  auto text = util::read_file_text(file);
  if (!text)
    return failure("no template " + util::quoted(name) + " — looked for Tools/templates/" + file_name, 1);
  return fill_placeholders(*text, values);
}

}  // namespace app
