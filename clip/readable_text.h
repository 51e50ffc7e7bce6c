#pragma once
// How much readable text each element of a parsed page holds: text outside
// scripts, styles and other never-shown parts, white space not counted,
// and how much of it sits inside links. Measured for every element in one
// walk, so asking about nested elements costs nothing more.
#include <cstddef>
#include <unordered_map>

#include "html/html.h"

namespace clip {

struct TextStats {
  std::size_t text = 0;  // bytes of readable text, white space not counted
  std::size_t link_text = 0;  // the part of it inside a elements
  std::size_t commas = 0;  // commas and ideographic commas and full stops
};

class ReadableText {
 public:
  // Measures every element at or below root.
  explicit ReadableText(html::Element root);
  // The element's figures; zeros for an element not measured.
  TextStats of(html::Element element) const;
  std::size_t text(html::Element element) const { return of(element).text; }

 private:
  std::unordered_map<html::Element, TextStats> stats_;
};

// Whether an element's text is never shown as page text (script, style,
// noscript, template, head...).
bool hidden_text_tag(html::Element element);

}  // namespace clip
