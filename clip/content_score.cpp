/*
 * Picks a page's main block when no markup names it, by walking the tree from the body in document
 * order and letting each paragraph-like element with enough readable text add points to up to
 * three elements above it. Skipped on the way are hidden text tags and parts whose class or id
 * marks them as unlikely. Each scored block's final score adds a tag prior and the class weight,
 * then is scaled down by its link density. The five best are kept, a shared ancestor of several
 * near-equal ones may replace the best, and well-scoring or prose-like siblings of the winner join
 * it. class_weight and unlikely_part are also used by the chrome filter.
 */
#include "clip/content_score.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;
using html::Node;
using html::Tag;

constexpr std::array<std::string_view, 14> kPositive = {"article", "body",  "content", "entry",   "hentry",
                                                        "h-entry", "main",  "page",    "post",    "text",
                                                        "blog",    "story", "prose",   "markdown"};
// Every list is matched as substrings of the lower-cased class and id text, so one hint can hit
// both lists: "post-meta-wrap" holds "post" (+25) and "meta" (-25) and weighs 0.
constexpr std::array<std::string_view, 27> kNegative = {
    "comment",    "meta",    "footer", "footnote", "foot",       "masthead",  "media",  "related", "shoutbox",
    "sidebar",    "sponsor", "share",  "social",   "widget",     "menu",      "nav",    "promo",   "banner",
    "breadcrumb", "combx",   "popup",  "cookie",   "newsletter", "subscribe", "header", "tags",    "hidden"};
// Parts whose class or id says clutter and nothing says content are not
// searched for paragraphs at all.
constexpr std::array<std::string_view, 14> kUnlikely = {
    "comment", "sidebar", "footer", "nav",     "menu",    "share",      "social",
    "cookie",  "popup",   "banner", "related", "sponsor", "breadcrumb", "newsletter"};
// A content word cancels an unlikely hint: "main-sidebar" holds "sidebar" but also "main", so it
// is still searched.
constexpr std::array<std::string_view, 6> kMaybe = {"article", "body", "column", "main", "content", "story"};

// Class and id joined by a blank; an element with neither gives " ", size 1, which is why callers
// treat a size of one or less as no hints.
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

// Any direct child with one of these tags stops a div or section from counting as a paragraph.
bool block_tag(Tag tag) {
  switch (tag) {
    case Tag::Div:
    case Tag::P:
    case Tag::Table:
    case Tag::Ul:
    case Tag::Ol:
    case Tag::Dl:
    case Tag::Section:
    case Tag::Article:
    case Tag::Pre:
    case Tag::Blockquote:
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
    case Tag::Figure:
    case Tag::Header:
    case Tag::Footer:
    case Tag::Nav:
    case Tag::Aside:
    case Tag::Main:
    case Tag::Form:
      return true;
    default:
      return false;
  }
}

// p, pre, blockquote, td, and a div or section holding no block.
bool paragraph_like(Node node) {
  if (!node.in_html()) return false;
  switch (node.tag()) {
    case Tag::P:
    case Tag::Pre:
    case Tag::Blockquote:
    case Tag::Td:
      return true;
    case Tag::Div:
    case Tag::Section: {
      for (std::size_t i = 0; i < node.child_count(); ++i) {
        const Node kid = node.child(i);
        if (kid.is_element() && kid.in_html() && block_tag(kid.tag())) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// A prior added only to blocks that already earned points; lists, headings and header cells start
// below zero.
int tag_base(Node node) {
  if (!node.in_html()) return 0;
  switch (node.tag()) {
    case Tag::Div:
    case Tag::Article:
    case Tag::Main:
      return 5;
    case Tag::Pre:
    case Tag::Td:
    case Tag::Blockquote:
      return 3;
    case Tag::Ol:
    case Tag::Ul:
    case Tag::Dl:
    case Tag::Li:
    case Tag::Form:
      return -3;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
    case Tag::Th:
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

// Points per scored element; order keeps first-scored order so later loops, and their ties, follow
// the document.
std::vector<Element> main_blocks(const html::Document& doc, const ReadableText& readable) {
  std::unordered_map<Node, double> points;
  std::vector<Node> order;  // scored elements in the order first scored

  std::vector<Node> stack{doc.body() ? doc.body() : doc.root()};
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    const Element e = node.element();
    if (hidden_text_tag(e)) continue;
    // Body, article and main are always descended into, whatever their class or id says.
    if (!node.is(Tag::Body) && !node.is(Tag::Article) && !node.is(Tag::Main) && unlikely_part(e)) continue;
    if (paragraph_like(node)) {
      const TextStats stats = readable.of(e);
      if (stats.text >= kMinParagraphText) {
        // Example: 250 bytes with 4 commas gives 1 + 4 + 2.5 = 7.5; the parent gets 7.5, the
        // grandparent 3.75, the one above 2.5.
        const double score =
            1.0 + static_cast<double>(stats.commas) + std::min(3.0, static_cast<double>(stats.text) / 100.0);
        Node up = node.parent();
        for (int level = 1; level <= 3 && up && up.is_element(); ++level, up = up.parent()) {
          auto [it, fresh] = points.emplace(up, 0.0);
          if (fresh) order.push_back(up);
          it->second += score / level;
        }
      }
    }
    // Children are pushed last-first so they pop in document order.
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }

  // Example: 20 points on a div (+5) with a content class (+25) and a fifth of its text in links
  // gives 50 × 0.8 = 40.
  auto final_score = [&](Node node) {
    const auto it = points.find(node);
    if (it == points.end()) return 0.0;
    const TextStats stats = readable.of(node.element());
    const double link_density =
        stats.text == 0 ? 0.0 : static_cast<double>(stats.link_text) / static_cast<double>(stats.text);
    return (it->second + tag_base(node) + class_weight(node.element())) * (1.0 - link_density);
  };
  // The best few blocks, best first; the earlier one on a tie.
  std::vector<std::pair<double, Node>> top;
  for (Node node : order) {
    const double score = final_score(node);
    // The new entry goes before the first strictly lower score, so an equal score lands after the
    // earlier block.
    auto at = std::find_if(top.begin(), top.end(), [&](const auto& entry) { return score > entry.first; });
    if (at == top.end() && top.size() >= kTopBlocks) continue;
    top.insert(at, {score, node});
    if (top.size() > kTopBlocks) top.pop_back();
  }
  if (top.empty()) return {};
  Node best = top.front().second;
  double best_score = top.front().first;
  // An article cut into many blocks of like weight (steps, sections, one
  // div per paragraph) makes several near-best blocks: the nearest
  // ancestor of the best that also holds enough of them is the article.
  std::vector<Node> close;
  for (std::size_t i = 1; i < top.size(); ++i) {
    if (top[i].first >= kCloseShare * best_score) close.push_back(top[i].second);
  }
  if (close.size() >= kMinCloseBlocks) {
    // Climbs from the best block's parent up to, not including, the body; the first ancestor
    // holding at least kMinCloseBlocks of the near-equal blocks becomes the best.
    for (Node up = best.parent(); up && up.is_element() && !up.is(Tag::Body); up = up.parent()) {
      std::size_t inside = 0;
      for (Node block : close) {
        for (Node above = block.parent(); above && above.is_element(); above = above.parent()) {
          if (above == up) {
            ++inside;
            break;
          }
        }
      }
      if (inside >= kMinCloseBlocks) {
        best = up;
        // Taking the maximum keeps the sibling threshold from dropping when the ancestor scores
        // lower than the block it replaces.
        best_score = std::max(best_score, final_score(up));
        break;
      }
    }
  }
  const Node parent = best.parent();
  // Without an element parent there are no siblings to gather, so the best block is returned
  // alone.
  if (!parent || !parent.is_element() || best.is(Tag::Body)) return {best.element()};

  // Siblings that score well, or paragraphs of some length with few links.
  std::vector<Element> out;
  // Example: a best score of 40 gives a threshold of 10, the floor; 80 gives 16.
  const double threshold = std::max(10.0, best_score * kSiblingShare);
  for (std::size_t i = 0; i < parent.child_count(); ++i) {
    const Node kid = parent.child(i);
    if (!kid.is_element()) continue;
    if (kid == best) {
      out.push_back(kid.element());
      continue;
    }
    bool join = points.count(kid) != 0 && final_score(kid) >= threshold;
    // An unscored sibling still joins when it reads as prose: at least 80 bytes of text, under a
    // quarter of it in links; an empty one counts as all links.
    if (!join && paragraph_like(kid)) {
      const TextStats stats = readable.of(kid.element());
      const double density =
          stats.text == 0 ? 1.0 : static_cast<double>(stats.link_text) / static_cast<double>(stats.text);
      join = stats.text >= 80 && density < 0.25;
    }
    if (join) out.push_back(kid.element());
  }
  // Holds the best block and its joined siblings in the parent's child order.
  return out;
}

}  // namespace clip
