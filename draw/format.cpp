/*
 * Maps format names to Format values, sends a Diagram to the matching emitter, and hands out
 * fallback group colours.
 */
#include <array>
#include <string>

#include "draw/diagram.h"

namespace draw {

std::optional<Format> parse_format(std::string_view name) {
  // Names match exactly and case-sensitively, so "DOT" or "png" give nullopt.
  if (name == "dot") return Format::Dot;
  if (name == "mermaid") return Format::Mermaid;
  if (name == "svg") return Format::Svg;
  if (name == "html") return Format::Html;
  return std::nullopt;
}

std::expected<std::string, std::string> render(const Diagram& d, Format format) {
  switch (format) {
    case Format::Dot:
      return to_dot(d);
    case Format::Mermaid:
      return to_mermaid(d);
    case Format::Svg:
      return to_svg(d);
    case Format::Html:
      return to_html(d);
  }
  // Reached only for a Format value outside the four enumerators, such as one cast from an
  // integer.
  return std::unexpected("unknown drawing format");
}

std::string palette_colour(std::size_t n) {
  // Twelve colours that stay apart from each other on white.
  static constexpr std::array<std::string_view, 12> kPalette{"#3b82f6", "#f97316", "#22c55e", "#d946ef",
                                                             "#06b6d4", "#8b5cf6", "#ef4444", "#14b8a6",
                                                             "#eab308", "#64748b", "#ec4899", "#84cc16"};
  // The index wraps modulo 12, so group 12 reuses group 0's colour.
  return std::string(kPalette[n % kPalette.size()]);
}

}  // namespace draw
