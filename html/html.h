#pragma once
// A small HTML layer over gumbo: lenient whole-document parsing, a selector
// engine for simple compound selectors, HTML serialisation, descendant text
// and attribute access. Every walk over the tree is iterative, so deeply
// nested pages cannot exhaust the stack.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace html {

// A handle to one element of a Document; valid while the Document lives.
// A default-constructed Element is empty (`!element`): it has no tag, no
// attributes, no text and serialises to nothing.
class Element {
 public:
  Element() = default;
  explicit Element(GumboInternalNode* node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Element&) const = default;

  // Lower-case tag name ("div"); foreign elements keep their proper case
  // ("foreignObject"); unknown elements give their name as written, lower-cased.
  std::string tag() const;
  bool is_html() const;  // in the HTML namespace
  // The value of an attribute (names are matched as stored, lower-case for
  // HTML elements), or nothing when the element has no such attribute.
  std::optional<std::string_view> attr(std::string_view name) const;
  bool has_attr(std::string_view name) const { return attr(name).has_value(); }
  // Every attribute as (name, value), in source order; namespaced attributes
  // carry their prefix ("xlink:href").
  std::vector<std::pair<std::string, std::string_view>> attrs() const;

  // The concatenation of every text node below the element (script and
  // style contents included), untrimmed.
  std::string text() const;
  // Byte length of text(), without building it.
  std::size_t text_length() const;

  // HTML serialisation of the element itself and everything below it.
  std::string outer_html() const;
  // HTML serialisation of the element's children.
  std::string inner_html() const;

  Element parent() const;  // empty at the root element
  std::vector<Element> children() const;  // element children only

  GumboInternalNode* raw() const { return node_; }

 private:
  GumboInternalNode* node_ = nullptr;
};

// A parsed document; owns the tree. Movable, not copyable.
class Document {
 public:
  // Parses by HTML5 rules; any input yields html, head and body elements.
  // Start tags that would open elements beyond max_open_elements levels
  // (by a simple model of which elements are open) are kept as text: the
  // parser's time grows with that depth on many tags.
  static Document parse(std::string_view html);
  static Document parse(std::string_view html, std::size_t max_open_elements);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  Element root() const;  // the html element
  Element head() const;
  Element body() const;
  // True when the page put the parser in quirks mode (no or old doctype);
  // class and id selectors then match without regard to ASCII case.
  bool quirks() const;

  // Detaches an element (and everything below it) from the tree; it stays
  // allocated until the Document ends but no longer appears in selections,
  // text or serialisation. Removing the root or an empty handle does nothing.
  void remove(Element element);

  GumboInternalOutput* raw() const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  void remove_node(GumboInternalNode* node);
  std::unique_ptr<Impl> impl_;
};

// A compiled selector list: comma-separated compound selectors made of a
// type name or "*", ".class", "#id" and attribute tests "[a]", "[a=v]",
// "[a~=v]", "[a|=v]", "[a^=v]", "[a$=v]", "[a*=v]" (values bare, in single
// or in double quotes; an "i" or "s" flag before "]" is accepted).
// Combinators are not supported: such a selector does not compile.
class Selector {
 public:
  struct Compound;
  // Nothing when the text is not a selector this engine understands.
  static std::optional<Selector> compile(std::string_view text);

  Selector(const Selector&);
  Selector(Selector&&) noexcept;
  Selector& operator=(const Selector&);
  Selector& operator=(Selector&&) noexcept;
  ~Selector();

  // Class and id tests ignore ASCII case when the element's document is in
  // quirks mode.
  bool matches(Element element) const;

  const std::vector<Compound>& compounds() const { return list_; }

 private:
  Selector();
  std::vector<Compound> list_;
};

// Every element matching the selector, in document order. On a Document the
// whole tree is searched (root included); on an Element only the elements
// below it. A selector that does not compile matches nothing.
std::vector<Element> select(const Document& doc, std::string_view selector);
std::vector<Element> select(const Document& doc, const Selector& selector);
std::vector<Element> select(Element scope, std::string_view selector);
std::vector<Element> select(Element scope, const Selector& selector);
// The first match in document order, or an empty Element.
Element select_first(const Document& doc, std::string_view selector);
Element select_first(Element scope, std::string_view selector);

// The matches of each selector over the whole document, each list in
// document order, found in one walk of the tree.
std::vector<std::vector<Element>> select_each(const Document& doc, const std::vector<Selector>& selectors);

// Serialises an element and records, for every element below it (itself
// included), the byte range [first, second) of that element's own
// serialisation inside the result. Ranges are listed in document order.
std::string outer_html_with_ranges(
    Element element, std::vector<std::pair<Element, std::pair<std::size_t, std::size_t>>>& ranges);

}  // namespace html

template <>
struct std::hash<html::Element> {
  std::size_t operator()(html::Element element) const noexcept {
    return std::hash<const void*>{}(element.raw());
  }
};
