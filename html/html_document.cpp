/*
 * Implements Document and Element on top of gumbo. parse first caps nesting, puts a marker comment
 * before each form end tag, parses with error recording off, then walks the tree once without
 * recursion to list every node in document order. That list drives removal of the markers and,
 * later, teardown in Impl's destructor, which flattens the tree before gumbo frees it. Elements
 * are bare node pointers into the Document's tree; removal unlinks a node from its parent but
 * keeps it in the list so it is still freed. The helpers at the end classify nodes and rebuild tag
 * and attribute names for the other html files.
 */
#include <gumbo.h>

#include <cstdlib>
#include <cstring>

#include "html/html.h"
#include "html/html_guard.h"
#include "html/html_node.h"

namespace html {

namespace {

// The destructor frees gumbo's children array with std::free and hands gumbo a std::malloc array
// to free in its place, so this allocator pair must stay plain malloc and free.
void* allocate(void*, size_t size) { return std::malloc(size); }
void deallocate(void*, void* ptr) { std::free(ptr); }

GumboOptions parse_options() {
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are not used; recording them copies the stack of open
  // elements for each one, which is ruinous on deeply nested pages.
  options.max_errors = 0;
  options.allocator = allocate;
  options.deallocator = deallocate;
  return options;
}

// gumbo places the text that ends a form after the form's end tag (its
// pending text is flushed only once the form is closed), so a form's own
// last words escape it. A comment before each form end tag flushes that
// text inside; the comments are taken out of the tree after parsing.
constexpr std::string_view kFormMarker = "<!--quelm:form-end:5f1c-->";
constexpr std::string_view kFormMarkerText = "quelm:form-end:5f1c";

// Returns nothing when no form end tag is present, and the caller then keeps the source unchanged.
// A match is "</" then "form" in any ASCII case, then ">", whitespace or "/"; "</forms" is
// skipped. The marker is inserted before "</" and `from` is set to that spot, so the tag itself is
// copied with the next chunk: "<form>a</FORM>" becomes "<form>a", marker, "</FORM>".
std::optional<std::string> mark_form_ends(std::string_view html) {
  std::optional<std::string> out;
  std::size_t from = 0;
  for (std::size_t at = html.find("</"); at != std::string_view::npos; at = html.find("</", at + 2)) {
    // A tag with no character after "</form" at the very end is left unmarked, which also keeps
    // the reads below within bounds.
    if (at + 6 >= html.size()) break;
    const std::string_view name = html.substr(at + 2, 4);
    // OR-ing 0x20 folds ASCII capitals to lower case, so FORM and Form match.
    if ((name[0] | 0x20) != 'f' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'r' ||
        (name[3] | 0x20) != 'm')
      continue;
    const char after = html[at + 6];
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '/' && after != '\r' &&
        after != '\f')
      continue;
    // The copy is started only at the first match; until then no allocation is made.
    if (!out) out.emplace().reserve(html.size() + 64);
    out->append(html, from, at - from);
    out->append(kFormMarker);
    from = at;
  }
  if (out) out->append(html, from);
  return out;
}

// gumbo stores a comment's text without its delimiters, so the comparison is against the bare
// marker text.
bool is_form_marker(const GumboNode* node) {
  return node->type == GUMBO_NODE_COMMENT && kFormMarkerText == node->v.text.text;
}

}  // namespace

struct Document::Impl {
  std::string source;
  GumboOutput* output = nullptr;
  // Every node of the tree in document order, as parsed; kept so that the
  // tree can be freed without recursion and detached nodes are not lost.
  std::vector<GumboNode*> nodes;

  ~Impl() {
    if (output == nullptr) return;
    // gumbo frees the tree recursively; hang every node directly under the
    // document first so that its recursion is at most two levels deep.
    GumboNode* document = output->document;
    // Every node except the document goes into this array; it replaces the document's children
    // below.
    auto** flat = static_cast<void**>(std::malloc(sizeof(void*) * (nodes.size() + 1)));
    unsigned count = 0;
    for (GumboNode* node : nodes) {
      if (node == document) continue;
      if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        // Zeroing the children counts makes gumbo free each node once, as a child of the document,
        // instead of again through its former parent.
        node->v.element.children.length = 0;
      }
      flat[count++] = node;
    }
    // The old children array is released here; the new flat array is then freed by gumbo along
    // with the document.
    std::free(static_cast<void*>(document->v.document.children.data));
    document->v.document.children.data = flat;
    document->v.document.children.length = count;
    document->v.document.children.capacity = count;
    // Destruction is given the same allocator pair used for parsing.
    GumboOptions options = parse_options();
    gumbo_destroy_output(&options, output);
  }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::parse(std::string_view html) { return parse(html, kMaxOpenElements); }

Document Document::parse(std::string_view html, std::size_t max_open_elements) {
  auto impl = std::make_unique<Impl>();
  // gumbo's tree points into the text it parsed, so the Document keeps it.
  std::optional<std::string> limited = limit_nesting(html, max_open_elements);
  impl->source = limited ? std::move(*limited) : std::string(html);
  // Marking runs on the already limited text, and its result replaces source, which must outlive
  // the parse output.
  if (auto marked = mark_form_ends(impl->source)) impl->source = std::move(*marked);
  GumboOptions options = parse_options();
  impl->output = gumbo_parse_with_options(&options, impl->source.data(), impl->source.size());
  // Children are pushed last to first so the first child is popped next, giving document order:
  // for children A and B, A and all below it are listed before B.
  std::vector<GumboNode*> stack{impl->output->document};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    impl->nodes.push_back(node);
    const GumboVector* kids = child_vector(node);
    if (kids == nullptr) continue;
    for (unsigned i = kids->length; i > 0; --i) {
      stack.push_back(static_cast<GumboNode*>(kids->data[i - 1]));
    }
  }
  Document doc(std::move(impl));
  // The walk is complete before any removal, and remove_node leaves every node in `nodes`, so
  // unlinking markers here cannot change the list being looped over.
  for (GumboNode* node : doc.impl_->nodes) {
    if (is_form_marker(node) && node->parent != nullptr) doc.remove_node(node);
  }
  return doc;
}

Element Document::root() const { return Element(impl_->output->root); }

Element Document::head() const {
  // Only direct children of the html element are searched; an empty Element comes back if none is
  // head.
  for (Element child : root().children()) {
    if (child.raw()->v.element.tag == GUMBO_TAG_HEAD) return child;
  }
  return {};
}

Element Document::body() const {
  for (Element child : root().children()) {
    if (child.raw()->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return {};
}

bool Document::quirks() const {
  return impl_->output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
}

GumboInternalOutput* Document::raw() const { return impl_->output; }

void Document::remove(Element element) {
  GumboNode* node = element.raw();
  // A node without a parent is already detached or is the document node; the html element is never
  // detached either.
  if (node == nullptr || node->parent == nullptr) return;
  if (node == impl_->output->root) return;
  remove_node(node);
}

// Shifts later siblings down one slot and renumbers their index_within_parent, so the stored index
// stays right for later removals: removing B from [A, B, C] leaves [A, C] with C at index 1. The
// node keeps its own children but is no longer reachable from the root; Impl still frees it
// through `nodes`.
void Document::remove_node(GumboInternalNode* node) {
  GumboVector* siblings = child_vector(node->parent);
  if (siblings == nullptr) return;
  std::size_t at = node->index_within_parent;
  if (at >= siblings->length || siblings->data[at] != node) {
    // gumbo leaves the index stale on nodes it moved while parsing.
    at = 0;
    while (at < siblings->length && siblings->data[at] != node) ++at;
    if (at == siblings->length) return;
  }
  for (std::size_t i = at + 1; i < siblings->length; ++i) {
    auto* next = static_cast<GumboNode*>(siblings->data[i]);
    siblings->data[i - 1] = next;
    next->index_within_parent = i - 1;
  }
  --siblings->length;
  node->parent = nullptr;
  node->index_within_parent = 0;
}

std::string Element::tag() const { return node_ == nullptr ? std::string() : tag_name(node_); }

bool Element::is_html() const {
  return node_ != nullptr && node_->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

std::optional<std::string_view> Element::attr(std::string_view name) const {
  if (node_ == nullptr) return std::nullopt;
  const GumboVector& attributes = node_->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    // Only attributes without a namespace match, so a namespaced one such as xlink:href is found
    // by attrs() but never by attr().
    if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && name == attribute->name) {
      return std::string_view(attribute->value);
    }
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string_view>> Element::attrs() const {
  std::vector<std::pair<std::string, std::string_view>> out;
  if (node_ == nullptr) return out;
  const GumboVector& attributes = node_->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    out.emplace_back(attribute_name(attribute), attribute->value);
  }
  return out;
}

Element Element::parent() const {
  if (node_ == nullptr) return {};
  GumboNode* up = node_->parent;
  // The html element's parent is the document node, which is not an element, so root().parent() is
  // empty; a detached element also has no parent.
  if (up == nullptr || (up->type != GUMBO_NODE_ELEMENT && up->type != GUMBO_NODE_TEMPLATE)) {
    return {};
  }
  return Element(up);
}

std::vector<Element> Element::children() const {
  std::vector<Element> out;
  if (node_ == nullptr) return out;
  const GumboVector& kids = node_->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    auto* kid = static_cast<GumboNode*>(kids.data[i]);
    // Text, comment and whitespace children are skipped.
    if (is_element(kid)) out.emplace_back(kid);
  }
  return out;
}

// ---- helpers shared by the other html_*.cpp files ----

GumboVector* child_vector(GumboNode* node) {
  // Only document, element and template nodes have children; any other type gives null, which
  // callers treat as a leaf.
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Whitespace-only and CDATA nodes count as text here alongside ordinary text nodes.
bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

// Known SVG tags get their mixed case back from the source text (foreignObject); other known tags
// take gumbo's normalised lower-case name; unknown tags are read from the source as written and
// lower-cased only in the HTML namespace.
std::string tag_name(const GumboNode* node) {
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
      GumboStringPiece original = element.original_tag;
      gumbo_tag_from_original_text(&original);
      if (const char* svg = gumbo_normalize_svg_tagname(&original)) return svg;
    }
    return gumbo_normalized_tagname(element.tag);
  }
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  std::string name(original.data == nullptr ? "" : original.data, original.length);
  if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

// Restores the prefix that gumbo keeps separately as a namespace; a bare xmlns attribute stays
// "xmlns" rather than becoming "xmlns:xmlns".
std::string attribute_name(const GumboAttribute* attribute) {
  switch (attribute->attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return std::string("xlink:") + attribute->name;
    case GUMBO_ATTR_NAMESPACE_XML:
      return std::string("xml:") + attribute->name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      if (std::strcmp(attribute->name, "xmlns") == 0) return "xmlns";
      return std::string("xmlns:") + attribute->name;
    default:
      return attribute->name;
  }
}

// Climbs parents to the document node; a detached element reaches a null parent first and is
// treated as not in quirks mode.
bool in_quirks_mode(const GumboNode* node) {
  while (node != nullptr && node->type != GUMBO_NODE_DOCUMENT) node = node->parent;
  return node != nullptr && node->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
}

}  // namespace html
