#include "clip/content_score.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/html_node.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;

constexpr std::array<std::string_view, 14> kPositive = {"article", "body",  "content", "entry",   "hentry",
                                                        "h-entry", "main",  "page",    "post",    "text",
                                                        "blog",    "story", "prose",   "markdown"};
constexpr std::array<std::string_view, 27> kNegative = {
    "comment",    "meta",    "footer", "footnote", "foot",       "masthead",  "media",  "related", "shoutbox",
    "sidebar",    "sponsor", "share",  "social",   "widget",     "menu",      "nav",    "promo",   "banner",
    "breadcrumb", "combx",   "popup",  "cookie",   "newsletter", "subscribe", "header", "tags",    "hidden"};
// Parts whose class or id says clutter and nothing says content are not
// searched for paragraphs at all.
constexpr std::array<std::string_view, 14> kUnlikely = {
    "comment", "sidebar", "footer", "nav",     "menu",    "share",      "social",
    "cookie",  "popup",   "banner", "related", "sponsor", "breadcrumb", "newsletter"};
constexpr std::array<std::string_view, 6> kMaybe = {"article", "body", "column", "main", "content", "story"};

std::string hints(Element e) {
  std::string text(e.attr("class").value_or(""));
  text += ' ';
  text += e.attr("id").value_or("");
  return util::ascii_lower(text);
}

template <std::size_t N>
bool names_any(const std::string& text, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

bool html_tag(const GumboNode* node, GumboTag tag) {
  return html::is_element(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         node->v.element.tag == tag;
}

bool block_tag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_P:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FORM:
      return true;
    default:
      return false;
  }
}

// p, pre, blockquote, td, and a div or section holding no block.
bool paragraph_like(const GumboNode* node) {
  if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_TD:
      return true;
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION: {
      const GumboVector* kids = html::child_vector(const_cast<GumboNode*>(node));
      for (unsigned i = 0; i < kids->length; ++i) {
        const auto* kid = static_cast<const GumboNode*>(kids->data[i]);
        if (html::is_element(kid) && kid->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
            block_tag(kid->v.element.tag))
          return false;
      }
      return true;
    }
    default:
      return false;
  }
}

int tag_base(const GumboNode* node) {
  if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return 0;
  switch (node->v.element.tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
      return 5;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_BLOCKQUOTE:
      return 3;
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_FORM:
      return -3;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TH:
      return -5;
    default:
      return 0;
  }
}

}  // namespace

int class_weight(Element e) {
  const std::string text = hints(e);
  if (text.size() <= 1) return 0;
  int weight = 0;
  if (names_any(text, kPositive)) weight += 25;
  if (names_any(text, kNegative)) weight -= 25;
  return weight;
}

bool unlikely_part(Element e) {
  const std::string text = hints(e);
  return text.size() > 1 && names_any(text, kUnlikely) && !names_any(text, kMaybe);
}

std::vector<Element> main_blocks(const html::Document& doc, const ReadableText& readable) {
  std::unordered_map<GumboNode*, double> points;
  std::vector<GumboNode*> order;  // scored elements in the order first scored

  std::vector<GumboNode*> stack{doc.body() ? doc.body().raw() : doc.root().raw()};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (!html::is_element(node)) continue;
    const Element e(node);
    if (hidden_text_tag(e)) continue;
    if (!html_tag(node, GUMBO_TAG_BODY) && !html_tag(node, GUMBO_TAG_ARTICLE) &&
        !html_tag(node, GUMBO_TAG_MAIN) && unlikely_part(e))
      continue;
    if (paragraph_like(node)) {
      const TextStats stats = readable.of(e);
      if (stats.text >= kMinParagraphText) {
        const double score =
            1.0 + static_cast<double>(stats.commas) + std::min(3.0, static_cast<double>(stats.text) / 100.0);
        GumboNode* up = node->parent;
        for (int level = 1; level <= 3 && up != nullptr && html::is_element(up); ++level, up = up->parent) {
          auto [it, fresh] = points.emplace(up, 0.0);
          if (fresh) order.push_back(up);
          it->second += score / level;
        }
      }
    }
    const GumboVector* kids = html::child_vector(node);
    for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<GumboNode*>(kids->data[i - 1]));
  }

  auto final_score = [&](GumboNode* node) {
    const auto it = points.find(node);
    if (it == points.end()) return 0.0;
    const TextStats stats = readable.of(Element(node));
    const double link_density =
        stats.text == 0 ? 0.0 : static_cast<double>(stats.link_text) / static_cast<double>(stats.text);
    return (it->second + tag_base(node) + class_weight(Element(node))) * (1.0 - link_density);
  };
  GumboNode* best = nullptr;
  double best_score = 0.0;
  for (GumboNode* node : order) {
    const double score = final_score(node);
    if (best == nullptr || score > best_score) {
      best = node;
      best_score = score;
    }
  }
  if (best == nullptr) return {};
  if (best->parent == nullptr || !html::is_element(best->parent) || html_tag(best, GUMBO_TAG_BODY))
    return {Element(best)};

  // Siblings that score well, or paragraphs of some length with few links.
  std::vector<Element> out;
  const double threshold = std::max(10.0, best_score * kSiblingShare);
  const GumboVector* kids = html::child_vector(best->parent);
  for (unsigned i = 0; i < kids->length; ++i) {
    auto* kid = static_cast<GumboNode*>(kids->data[i]);
    if (!html::is_element(kid)) continue;
    if (kid == best) {
      out.emplace_back(kid);
      continue;
    }
    bool join = points.count(kid) != 0 && final_score(kid) >= threshold;
    if (!join && paragraph_like(kid)) {
      const TextStats stats = readable.of(Element(kid));
      const double density =
          stats.text == 0 ? 1.0 : static_cast<double>(stats.link_text) / static_cast<double>(stats.text);
      join = stats.text >= 80 && density < 0.25;
    }
    if (join) out.emplace_back(kid);
  }
  return out;
}

}  // namespace clip
