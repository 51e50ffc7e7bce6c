/*
 * Reads the --format option and prints a diagram after running every text field of it through one
 * SecretRedactor, then rendering it in the chosen format.
 */
#include "cli/drawing.h"

#include "cli/io.h"
#include "secrets/redact.h"
#include "util/quote.h"

namespace cli {

std::expected<std::optional<draw::Format>, Fail> format_option(const Flags& flags) {
  const auto name = flags.value("format");
  if (!name) return std::nullopt;
  const auto format = draw::parse_format(*name);
  // An unknown format name is a usage failure with exit status 2.
  if (!format) return fail("--format takes dot, mermaid, svg or html, got " + util::quoted(*name), 2);
  return format;
}

Outcome print_drawing(draw::Diagram d, draw::Format format) {
  const secrets::SecretRedactor redactor;
  // d is a by-value parameter, so redacting in place changes only this function's diagram.
  const auto clean = [&](std::string& text) { text = redactor.redact(text).text; };
  clean(d.title);
  for (auto& g : d.groups) clean(g.name);
  for (auto& n : d.nodes) {
    clean(n.label);
    for (auto& [key, value] : n.details) clean(value);
  }
  for (auto& e : d.edges) clean(e.label);
  auto text = draw::render(d, format);
  if (!text) return fail(text.error(), 1);
  out(*text);
  return {};
}

}  // namespace cli
