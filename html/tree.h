#pragma once
// Walking a parsed Document node by node: any node (element, text, comment,
// the document itself), an element's tag as an enum, its children and its
// parent. Node is a thin handle over the parser's node with inline
// accessors, for the walks of extraction and Markdown conversion that visit
// every node of a page; Element (html.h) is the handle to one element.
// Like an Element, a Node is valid while its Document lives.
//
// This header is the one door to the parser's tree: code outside html/
// walks through it and never includes the parser's own header.
#include <gumbo.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>

#include "html/html.h"

namespace html {

// The tags that extraction and conversion tell apart. A tag not listed here
// still has a value (an element's tag() may be any); compare only against
// these.
enum class Tag : std::underlying_type_t<GumboTag> {
  A = GUMBO_TAG_A,
  Article = GUMBO_TAG_ARTICLE,
  Aside = GUMBO_TAG_ASIDE,
  B = GUMBO_TAG_B,
  Blockquote = GUMBO_TAG_BLOCKQUOTE,
  Body = GUMBO_TAG_BODY,
  Br = GUMBO_TAG_BR,
  Caption = GUMBO_TAG_CAPTION,
  Cite = GUMBO_TAG_CITE,
  Code = GUMBO_TAG_CODE,
  Dd = GUMBO_TAG_DD,
  Del = GUMBO_TAG_DEL,
  Details = GUMBO_TAG_DETAILS,
  Div = GUMBO_TAG_DIV,
  Dl = GUMBO_TAG_DL,
  Dt = GUMBO_TAG_DT,
  Em = GUMBO_TAG_EM,
  Figcaption = GUMBO_TAG_FIGCAPTION,
  Figure = GUMBO_TAG_FIGURE,
  Footer = GUMBO_TAG_FOOTER,
  Form = GUMBO_TAG_FORM,
  H1 = GUMBO_TAG_H1,
  H2 = GUMBO_TAG_H2,
  H3 = GUMBO_TAG_H3,
  H4 = GUMBO_TAG_H4,
  H5 = GUMBO_TAG_H5,
  H6 = GUMBO_TAG_H6,
  Head = GUMBO_TAG_HEAD,
  Header = GUMBO_TAG_HEADER,
  Hr = GUMBO_TAG_HR,
  I = GUMBO_TAG_I,
  Iframe = GUMBO_TAG_IFRAME,
  Img = GUMBO_TAG_IMG,
  Li = GUMBO_TAG_LI,
  Main = GUMBO_TAG_MAIN,
  Math = GUMBO_TAG_MATH,
  Menu = GUMBO_TAG_MENU,
  Mi = GUMBO_TAG_MI,
  Mn = GUMBO_TAG_MN,
  Mo = GUMBO_TAG_MO,
  Mtext = GUMBO_TAG_MTEXT,
  Nav = GUMBO_TAG_NAV,
  Noembed = GUMBO_TAG_NOEMBED,
  Noframes = GUMBO_TAG_NOFRAMES,
  Noscript = GUMBO_TAG_NOSCRIPT,
  Ol = GUMBO_TAG_OL,
  P = GUMBO_TAG_P,
  Pre = GUMBO_TAG_PRE,
  Q = GUMBO_TAG_Q,
  S = GUMBO_TAG_S,
  Script = GUMBO_TAG_SCRIPT,
  Section = GUMBO_TAG_SECTION,
  Source = GUMBO_TAG_SOURCE,
  Span = GUMBO_TAG_SPAN,
  Strong = GUMBO_TAG_STRONG,
  Style = GUMBO_TAG_STYLE,
  Summary = GUMBO_TAG_SUMMARY,
  Sup = GUMBO_TAG_SUP,
  Table = GUMBO_TAG_TABLE,
  Tbody = GUMBO_TAG_TBODY,
  Td = GUMBO_TAG_TD,
  Template = GUMBO_TAG_TEMPLATE,
  Tfoot = GUMBO_TAG_TFOOT,
  Th = GUMBO_TAG_TH,
  Thead = GUMBO_TAG_THEAD,
  Title = GUMBO_TAG_TITLE,
  Tr = GUMBO_TAG_TR,
  Ul = GUMBO_TAG_UL,
  Unknown = GUMBO_TAG_UNKNOWN,
};

// The heading level of h1..h6 (1..6).
inline int heading_level(Tag tag) { return static_cast<int>(tag) - static_cast<int>(Tag::H1) + 1; }

// A handle to any node of a Document. A default-constructed Node is empty
// (`!node`); every other accessor needs a node that is not empty.
class Node {
 public:
  Node() = default;
  explicit Node(GumboNode* node) : node_(node) {}
  // Every element is a node.
  Node(Element element) : node_(element.raw()) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node&) const = default;

  // An element (a template element included).
  bool is_element() const { return node_->type == GUMBO_NODE_ELEMENT || node_->type == GUMBO_NODE_TEMPLATE; }
  // Text, white-space and CDATA nodes: the nodes whose text counts as text.
  bool is_text() const {
    return node_->type == GUMBO_NODE_TEXT || node_->type == GUMBO_NODE_WHITESPACE ||
           node_->type == GUMBO_NODE_CDATA;
  }

  // An element's tag, whatever its namespace: a foreign element whose name
  // is an HTML tag's (an "a" inside svg) carries that tag.
  Tag tag() const { return static_cast<Tag>(node_->v.element.tag); }
  // Whether an element is in the HTML namespace.
  bool in_html() const { return node_->v.element.tag_namespace == GUMBO_NAMESPACE_HTML; }
  // Whether the node is an HTML element with this tag.
  bool is(Tag tag) const { return is_element() && in_html() && this->tag() == tag; }

  // A text node's text.
  std::string_view text() const { return node_->v.text.text; }

  // The node above; the document node above the root element, and an empty
  // Node above the document or a removed node.
  Node parent() const { return Node(node_->parent); }
  // The children of the document or an element, every kind of node in
  // order; none for other nodes.
  std::size_t child_count() const {
    const GumboVector* kids = children();
    return kids == nullptr ? 0 : kids->length;
  }
  Node child(std::size_t i) const { return Node(static_cast<GumboNode*>(children()->data[i])); }

  // The same node as an Element; meaningful only when is_element().
  Element element() const { return Element(node_); }

 private:
  const GumboVector* children() const {
    switch (node_->type) {
      case GUMBO_NODE_DOCUMENT:
        return &node_->v.document.children;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        return &node_->v.element.children;
      default:
        return nullptr;
    }
  }

  friend struct std::hash<Node>;
  GumboNode* node_ = nullptr;
};

}  // namespace html

template <>
struct std::hash<html::Node> {
  std::size_t operator()(html::Node node) const noexcept { return std::hash<const void*>{}(node.node_); }
};
