// HTML serialisation of elements (the HTML fragment serialisation
// algorithm).
#include <gumbo.h>

#include <cstring>

#include "html/html.h"
#include "html/html_node.h"

namespace html {

namespace {

// Only HTML-namespace elements with a known gumbo tag can match, so an svg "style" element is not
// treated as raw text.
bool html_tag_in(const GumboNode* node, std::initializer_list<const char*> names) {
  const GumboElement& element = node->v.element;
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML || element.tag == GUMBO_TAG_UNKNOWN) return false;
  const char* tag = gumbo_normalized_tagname(element.tag);
  for (const char* name : names) {
    if (std::strcmp(tag, name) == 0) return true;
  }
  return false;
}

bool is_void(const GumboNode* node) {
  return html_tag_in(node, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                            "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Checks the parent of a text node, which may be null.
bool holds_raw_text(const GumboNode* node) {
  return node != nullptr && is_element(node) &&
         html_tag_in(node, {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// Reads up to the NUL terminator. The two-byte UTF-8 no-break space C2 A0 is written as "&nbsp;",
// and both bytes are consumed; reading p[1] stays in bounds because *p is not NUL.
void escape(std::string& out, const char* text, bool attribute_mode) {
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"' && attribute_mode) {
      out += "&quot;";
    } else if (c == '\xC2' && p[1] == '\xA0') {
      out += "&nbsp;";
      ++p;
    } else {
      out += c;
    }
  }
}

void write_start_tag(std::string& out, const GumboNode* node) {
  out += '<';
  out += tag_name(node);
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    out += ' ';
    out += attribute_name(attribute);
    out += "=\"";
    escape(out, attribute->value, true);
    out += '"';
  }
  out += '>';
}

void write_leaf(std::string& out, const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      // Text under a raw-text element is written verbatim; elsewhere it is escaped.
      if (holds_raw_text(node->parent)) {
        out += node->v.text.text;
      } else {
        escape(out, node->v.text.text, false);
      }
      break;
    case GUMBO_NODE_COMMENT:
      out += "<!--";
      out += node->v.text.text;
      out += "-->";
      break;
    default:
      break;
  }
}

using Ranges = std::vector<std::pair<Element, std::pair<std::size_t, std::size_t>>>;

// Serialises `top` (itself when include_top, else only its children).
void serialize(std::string& out, GumboNode* top, bool include_top, Ranges* ranges) {
  // Each element yields an opening frame and a closing frame. The closing frame is pushed before
  // the element's children, so it pops after all of them.
  struct Frame {
    GumboNode* node;
    bool closing;
    std::size_t range;  // index into ranges when closing
  };
  std::vector<Frame> stack;
  auto push_children = [&stack](GumboNode* node) {
    const GumboVector* kids = child_vector(node);
    if (kids == nullptr) return;
    for (unsigned i = kids->length; i > 0; --i) {
      stack.push_back({static_cast<GumboNode*>(kids->data[i - 1]), false, 0});
    }
  };
  if (include_top) {
    stack.push_back({top, false, 0});
  } else {
    push_children(top);
  }
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    GumboNode* node = frame.node;
    if (frame.closing) {
      out += "</";
      out += tag_name(node);
      out += '>';
      if (ranges != nullptr) (*ranges)[frame.range].second.second = out.size();
      continue;
    }
    if (!is_element(node)) {
      write_leaf(out, node);
      continue;
    }
    std::size_t range = 0;
    if (ranges != nullptr) {
      range = ranges->size();
      // The range starts where the start tag begins; its end is filled in once the element is
      // finished.
      ranges->push_back({Element(node), {out.size(), out.size()}});
    }
    write_start_tag(out, node);
    // Void elements get no end tag, and their children are not visited.
    if (is_void(node)) {
      if (ranges != nullptr) (*ranges)[range].second.second = out.size();
      continue;
    }
    stack.push_back({node, true, range});
    push_children(node);
  }
}

}  // namespace

std::string Element::outer_html() const {
  std::string out;
  if (node_ == nullptr) return out;
  serialize(out, node_, true, nullptr);
  return out;
}

std::string Element::inner_html() const {
  std::string out;
  if (node_ == nullptr) return out;
  serialize(out, node_, false, nullptr);
  return out;
}

// Appends one entry per element, in pre-order, holding the start and end byte offsets of that
// element's markup within the returned string.
std::string outer_html_with_ranges(Element element, Ranges& ranges) {
  std::string out;
  if (!element) return out;
  serialize(out, element.raw(), true, &ranges);
  return out;
}

}  // namespace html
