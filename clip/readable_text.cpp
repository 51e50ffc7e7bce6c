/*
 * Measures readable text for every element in one depth-first walk and keeps the figures in a map
 * keyed by element. Elements that never show text (scripts, styles, head and the like) are
 * recorded with zeros and are not entered, so their text counts nowhere. When an element closes,
 * its totals are added to its parent's, so each element ends up holding the sum of its subtree.
 */
#include "clip/readable_text.h"

#include <string_view>
#include <vector>

#include "html/tree.h"

namespace clip {

namespace {

using html::Node;
using html::Tag;

// For an element.
bool hidden_tag(Node node) {
  // Elements outside HTML, such as SVG or MathML, are never treated as hidden.
  if (!node.in_html()) return false;
  switch (node.tag()) {
    case Tag::Script:
    case Tag::Style:
    case Tag::Noscript:
    case Tag::Template:
    case Tag::Head:
    case Tag::Title:
    case Tag::Iframe:
    case Tag::Noembed:
    case Tag::Noframes:
      return true;
    default:
      return false;
  }
}

// Counts bytes, so a two-byte letter adds 2 to text. Each of the three marks named below adds one
// comma.
void count_text(std::string_view text, TextStats& stats) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') continue;
    ++stats.text;
    if (c == ',') ++stats.commas;
    // U+3001 ideographic comma, U+3002 ideographic full stop, U+FF0C fullwidth comma.
    if (c == '\xE3' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\x81' || text[i + 2] == '\x82'))
      ++stats.commas;
    if (c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBC' && text[i + 2] == '\x8C') ++stats.commas;
  }
}

}  // namespace

bool hidden_text_tag(html::Element element) {
  return element && Node(element).is_element() && hidden_tag(element);
}

ReadableText::ReadableText(html::Element root) {
  // A null root leaves the map empty, so of() returns zeros for everything.
  if (!root) return;
  struct Frame {
    Node node;
    bool exiting;
  };
  // Totals of the open elements, innermost last; an element's figures are
  // added to its parent's when it closes.
  std::vector<TextStats> open;
  std::vector<bool> in_link;
  std::vector<Frame> stack{{root, false}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    const Node node = frame.node;
    if (frame.exiting) {
      TextStats done = open.back();
      open.pop_back();
      const bool link = in_link.back();
      in_link.pop_back();
      // All of a link's text counts as link text. A nested link's share is already included in
      // what it added to this one.
      if (link) done.link_text = done.text;
      stats_[node.element()] = done;
      if (!open.empty()) {
        open.back().text += done.text;
        open.back().link_text += done.link_text;
        open.back().commas += done.commas;
      }
      continue;
    }
    if (node.is_text()) {
      // Text with no open element above it, such as a root that is itself text, is not counted.
      if (!open.empty()) count_text(node.text(), open.back());
      continue;
    }
    if (!node.is_element()) continue;
    if (hidden_tag(node)) {
      // Recorded as zeros and its children are never pushed, so nested text stays out of every
      // total.
      stats_[node.element()] = {};
      continue;
    }
    const bool link = node.tag() == Tag::A && node.in_html();
    open.push_back({});
    in_link.push_back(link);
    stack.push_back({node, true});
    // Children are pushed in reverse so they pop in document order, and the exit frame below them
    // closes the element after all of them.
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back({node.child(i - 1), false});
  }
}

TextStats ReadableText::of(html::Element element) const {
  const auto it = stats_.find(element);
  return it == stats_.end() ? TextStats{} : it->second;
}

}  // namespace clip
