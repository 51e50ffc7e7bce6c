/*
 * Decides hiding from inline style declarations, and walks a subtree for formula sources so that
 * hidden math copies can be recognised.
 */
#include "clip/hidden_style.h"

#include <string>
#include <vector>

#include "clip/math_tex.h"
#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

bool style_hides(std::string_view style) {
  bool display_none = false;
  bool visibility_hidden = false;
  while (!style.empty()) {
    const std::size_t end = style.find(';');
    const std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
    const std::size_t colon = declaration.find(':');
    // Declarations without a colon, including the empty ones from ";;" or a trailing ";", are
    // skipped.
    if (colon == std::string_view::npos) continue;
    const std::string property = util::ascii_lower(util::trim(declaration.substr(0, colon)));
    std::string value = util::ascii_lower(util::trim(declaration.substr(colon + 1)));
    // Cuts "!important" and whatever follows it: "NONE !important" becomes "none".
    if (const std::size_t bang = value.find('!'); bang != std::string::npos) {
      value = std::string(util::trim(std::string_view(value).substr(0, bang)));
    }
    // Each declaration reassigns its flag, so "display:none; display:block" ends up not hidden.
    if (property == "display") display_none = value == "none";
    if (property == "visibility") visibility_hidden = value == "hidden" || value == "collapse";
  }
  return display_none || visibility_hidden;
}

bool hidden_by_style(html::Element element) {
  const auto style = element.attr("style");
  return style && style_hides(*style);
}

bool holds_formula(html::Element element) {
  std::vector<html::Node> stack{element};
  while (!stack.empty()) {
    const html::Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    if (node.tag() == html::Tag::Math) return true;
    bool display = false;
    // The display value mathjax_script sets is not used; only whether the script holds MathJax
    // source matters.
    if (node.tag() == html::Tag::Script && mathjax_script(node.element(), display)) return true;
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  return false;
}

}  // namespace clip
