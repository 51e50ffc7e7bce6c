/*
 * Decides whether parts of a page are lists of teaser cards or article prose, by depth-first walks
 * over the HTML tree. Sizes come from the per-element byte counts that ReadableText gives.
 * link_headed tests a card's first heading for mostly off-page link text, and teaser_list counts
 * such cards among an element's children. teaser_text and paragraph_run each walk a scope and
 * treat any teaser list as one opaque subtree: the first sums the text of those lists, the second
 * looks for an element with enough substantial p children. Nothing is kept between calls.
 */
#include "clip/teaser_list.h"

#include <string_view>
#include <vector>

#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Node;
using html::Tag;

// Non-elements and elements outside the HTML namespace never count, whatever their tag.
bool heading(Node node) {
  if (!node.is_element() || !node.in_html()) return false;
  switch (node.tag()) {
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
      return true;
    default:
      return false;
  }
}

// The first heading strictly below the element, in document order.
html::Element first_heading(html::Element element) {
  std::vector<Node> stack;
  const Node top = element;
  // Children are pushed last-first so the first child is popped first, which gives preorder
  // (document order); the element itself is never pushed, so it cannot match.
  for (std::size_t i = top.child_count(); i > 0; --i) stack.push_back(top.child(i - 1));
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    // Returning at the first match makes this the earliest heading in document order.
    if (heading(node)) return node.element();
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  // With no heading the result is a null Element, which link_headed tests with `!h`.
  return {};
}

// Readable text of the links below the element that lead off the page.
std::size_t outward_link_text(html::Element element, const ReadableText& readable) {
  std::size_t total = 0;
  for (html::Element a : html::select(element, "a[href]")) {
    const std::string_view href = util::trim(a.attr("href").value_or(""));
    // An empty href, or one starting with '#' after trimming (e.g. " #top "), stays on this page
    // and adds nothing.
    if (href.empty() || href.front() == '#') continue;
    total += readable.text(a);
  }
  return total;
}

}  // namespace

bool link_headed(html::Element card, const ReadableText& readable) {
  const html::Element h = first_heading(card);
  if (!h) return false;
  const std::size_t text = readable.text(h);
  // The text > 0 guard stops an empty heading passing as 0 >= 0. For a 40-byte heading, 25 bytes
  // of outward links give 50 >= 40 (link-headed), but 19 bytes give 38 < 40. Doubling the link
  // text avoids a division.
  return text > 0 && 2 * outward_link_text(h, readable) >= text;
}

bool teaser_list(html::Element element, const ReadableText& readable) {
  const std::vector<html::Element> kids = element.children();
  // With fewer children than kMinTeasers the card count can never reach it.
  if (kids.size() < kMinTeasers) return false;
  std::size_t cards = 0;
  for (html::Element kid : kids) {
    const std::size_t text = readable.text(kid);
    // Skipped children (empty, over kMaxTeaserText bytes, or themselves headings, whose headline
    // cannot lie strictly below them) still count in kids.size() for the half test.
    if (text == 0 || text > kMaxTeaserText || heading(kid)) continue;
    if (link_headed(kid, readable)) ++cards;
  }
  // For 7 children with 4 cards: 4 >= 3 and 8 >= 7, so it is a list; with 3 cards, 6 < 7 fails.
  return cards >= kMinTeasers && 2 * cards >= kids.size();
}

std::size_t teaser_text(html::Element scope, const ReadableText& readable) {
  std::size_t total = 0;
  std::vector<Node> stack{scope};
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    const html::Element e = node.element();
    // An element with no readable text is dropped together with its whole subtree.
    if (readable.text(e) == 0) continue;
    if (teaser_list(e, readable)) {
      // The outermost list is counted whole and not descended into, so lists nested in it are not
      // counted twice.
      total += readable.text(e);
      continue;
    }
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  return total;
}

bool paragraph_run(html::Element scope, const ReadableText& readable) {
  std::vector<Node> stack{scope};
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    const html::Element e = node.element();
    // An element under kMinRunParagraphs × kMinRunParagraphText bytes (3 × 80 = 240) is skipped
    // with its subtree, and so is a teaser list. Only direct p children are counted below.
    if (readable.text(e) < kMinRunParagraphs * kMinRunParagraphText || teaser_list(e, readable)) continue;
    std::size_t paragraphs = 0;
    for (std::size_t i = 0; i < node.child_count(); ++i) {
      const Node kid = node.child(i);
      if (kid.is_element() && kid.in_html() && kid.tag() == Tag::P &&
          readable.text(kid.element()) >= kMinRunParagraphText)
        ++paragraphs;
    }
    // The walk stops at the first element that qualifies.
    if (paragraphs >= kMinRunParagraphs) return true;
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  return false;
}

}  // namespace clip
