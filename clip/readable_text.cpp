#include "clip/readable_text.h"

#include <gumbo.h>

#include <string_view>
#include <vector>

#include "html/html_node.h"

namespace clip {

namespace {

bool hidden_tag(const GumboNode* node) {
  if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
      return true;
    default:
      return false;
  }
}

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
  return element && html::is_element(element.raw()) && hidden_tag(element.raw());
}

ReadableText::ReadableText(html::Element root) {
  if (!root) return;
  struct Frame {
    GumboNode* node;
    bool exiting;
  };
  // Totals of the open elements, innermost last; an element's figures are
  // added to its parent's when it closes.
  std::vector<TextStats> open;
  std::vector<bool> in_link;
  std::vector<Frame> stack{{root.raw(), false}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    GumboNode* node = frame.node;
    if (frame.exiting) {
      TextStats done = open.back();
      open.pop_back();
      const bool link = in_link.back();
      in_link.pop_back();
      if (link) done.link_text = done.text;
      stats_[node] = done;
      if (!open.empty()) {
        open.back().text += done.text;
        open.back().link_text += done.link_text;
        open.back().commas += done.commas;
      }
      continue;
    }
    if (html::is_text(node)) {
      if (!open.empty()) count_text(node->v.text.text, open.back());
      continue;
    }
    if (!html::is_element(node)) continue;
    if (hidden_tag(node)) {
      stats_[node] = {};
      continue;
    }
    const bool link =
        node->v.element.tag == GUMBO_TAG_A && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
    open.push_back({});
    in_link.push_back(link);
    stack.push_back({node, true});
    const GumboVector* kids = html::child_vector(node);
    for (unsigned i = kids->length; i > 0; --i)
      stack.push_back({static_cast<GumboNode*>(kids->data[i - 1]), false});
  }
}

TextStats ReadableText::of(html::Element element) const {
  const auto it = stats_.find(element.raw());
  return it == stats_.end() ? TextStats{} : it->second;
}

}  // namespace clip
