/*
 * Finds footnote calls and their notes in two passes. A depth-first walk first collects every id
 * with its node, and every anchor whose href has a fragment. Each marked anchor is then resolved
 * through the id map to a note block and given a label. The notes map makes every later call to
 * the same note reuse the label its first call set. call_ids records the ids of calls and their
 * sups, so footnote_backlink can recognise links that point back at them.
 */
#include "clip/footnotes.h"

#include <cctype>
#include <unordered_set>
#include <vector>

#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;
using html::Node;
using html::Tag;

// Longest label text accepted, counted after brackets and outer blanks are stripped.
constexpr std::size_t kMaxLabel = 12;

// Inline wrappers a target id may sit on; find_footnotes climbs past them to the enclosing block
// that becomes the note.
bool is_inline(Node node) {
  if (!node.is_element() || !node.in_html()) return false;
  switch (node.tag()) {
    case Tag::A:
    case Tag::Span:
    case Tag::Sup:
    case Tag::B:
    case Tag::Strong:
    case Tag::I:
    case Tag::Em:
    case Tag::Cite:
      return true;
    default:
      return false;
  }
}

// Substring test on the lowercased class attribute, so "footnote" also matches "footnote-ref" or
// "my-footnotes".
bool class_has(Element e, std::string_view word) {
  return util::ascii_lower(e.attr("class").value_or("")).find(word) != std::string::npos;
}

// The call's text as a label: brackets and blanks at the ends dropped,
// inner blanks as "-"; empty when it does not look like a note's mark.
std::string label_of(std::string_view text) {
  text = util::trim(text);
  while (!text.empty() && (text.front() == '[' || text.front() == '(')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ']' || text.back() == ')')) text.remove_suffix(1);
  text = util::trim(text);
  if (text.empty() || text.size() > kMaxLabel) return {};
  std::string label;
  // E.g. "[n  2]" trims to "n  2", the blank run becomes a single "-", and the label is "n-2"; a
  // comma, as in "3,4", rejects the whole label.
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!label.empty() && label.back() != '-') label += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '*' || c == '.') {
      label += c;
    } else {
      return {};
    }
  }
  return label;
}

// True when outer is inner itself or one of its ancestors; used to drop a target that contains its
// own call.
bool encloses(Node outer, Node inner) {
  for (Node n = inner; n; n = n.parent()) {
    if (n == outer) return true;
  }
  return false;
}

}  // namespace

// Everything after the first '#', so "page.html#fn3" and "#fn3" both give "fn3".
std::string_view fragment(Element link) {
  const std::string_view href = link.attr("href").value_or("");
  const std::size_t hash = href.find('#');
  return hash == std::string_view::npos ? std::string_view() : href.substr(hash + 1);
}

Footnotes find_footnotes(Node root) {
  Footnotes out;
  std::unordered_map<std::string_view, Node> ids;
  std::vector<Element> links;
  std::vector<Node> stack{root};
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    const Element e = node.element();
    // emplace keeps the first node for an id that occurs more than once.
    if (const auto id = e.attr("id")) ids.emplace(*id, node);
    if (node.is(Tag::A) && !fragment(e).empty()) links.push_back(e);
    // Children are pushed in reverse so they pop in document order, keeping links in page order
    // and the running numbers stable.
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  std::unordered_set<std::string> taken;
  int running = 0;
  for (Element link : links) {
    const Node parent = Node(link).parent();
    // A link counts as a call only inside a sup, with a footnote or noteref class, or with the
    // doc-noteref role.
    const bool marked = (parent && parent.is(Tag::Sup)) || class_has(link, "footnote") ||
                        class_has(link, "noteref") ||
                        util::ascii_lower(link.attr("role").value_or("")) == "doc-noteref";
    if (!marked) continue;
    const auto target = ids.find(fragment(link));
    if (target == ids.end()) continue;
    Node note = target->second;
    while (note && is_inline(note)) note = note.parent();
    // After climbing past inline wrappers, the target is dropped when nothing is left, when it is
    // not an element, when it is body, or when it contains the call.
    if (!note || !note.is_element() || note.is(Tag::Body) || encloses(note, link)) continue;
    auto known = out.notes.find(note);
    if (known == out.notes.end()) {
      // Only the first call to a note sets its label; when label_of rejects that call's text, the
      // call is skipped and the note is not recorded.
      std::string label = label_of(link.text());
      if (label.empty()) continue;
      while (!taken.insert(label).second) label = std::to_string(++running);
      known = out.notes.emplace(note, label).first;
    }
    out.calls.emplace(link, known->second);
    // The call's own id and its sup's id both map to the label, so a backlink to either is
    // recognised.
    if (const auto id = link.attr("id")) out.call_ids.emplace(*id, known->second);
    if (parent && parent.is(Tag::Sup)) {
      if (const auto id = parent.element().attr("id")) out.call_ids.emplace(*id, known->second);
    }
  }
  return out;
}

bool footnote_backlink(Element link, const Footnotes& notes) {
  // With no notes there are no backlinks. The class words are checked on any element, while the
  // role and fragment checks apply only to anchors.
  if (notes.notes.empty()) return false;
  if (class_has(link, "backlink") || class_has(link, "backref") || class_has(link, "footnote-back") ||
      class_has(link, "reversefootnote"))
    return true;
  if (Node(link).tag() != Tag::A) return false;
  if (util::ascii_lower(link.attr("role").value_or("")) == "doc-backlink") return true;
  const std::string_view id = fragment(link);
  // The fragment is copied because call_ids is keyed by std::string.
  return !id.empty() && notes.call_ids.count(std::string(id)) != 0;
}

}  // namespace clip
