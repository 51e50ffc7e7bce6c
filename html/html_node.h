#pragma once
// Helpers over raw gumbo nodes, shared by the HTML layer's own files; code
// outside html/ walks the tree through html/tree.h.
#include <gumbo.h>

#include <string>

namespace html {

// The children of a document, element or template node; null for others.
GumboVector* child_vector(GumboNode* node);
bool is_element(const GumboNode* node);
// Text, white-space and CDATA nodes: the nodes whose text counts as text.
bool is_text(const GumboNode* node);
// The element's tag name as serialised (see Element::tag).
std::string tag_name(const GumboNode* node);
// An attribute's name with its namespace prefix, if any.
std::string attribute_name(const GumboAttribute* attribute);
// Whether the document holding the node is in quirks mode.
bool in_quirks_mode(const GumboNode* node);

}  // namespace html
