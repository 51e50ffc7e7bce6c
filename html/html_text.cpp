// Descendant text of elements.
#include <gumbo.h>

#include <cstring>
#include <vector>

#include "html/html.h"
#include "html/html_node.h"

namespace html {

namespace {

// Calls visit(text) for every text node below `top`, in order.
template <typename Visit>
void each_text(GumboNode* top, Visit visit) {
  // An explicit stack rather than recursion, so a deeply nested page does not grow the call stack.
  std::vector<GumboNode*> stack{top};
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    if (is_text(node)) {
      visit(node->v.text.text);
      continue;
    }
    const GumboVector* kids = child_vector(node);
    if (kids == nullptr) continue;
    // Children are pushed last first so the first child is popped next, keeping text in document
    // order.
    for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<GumboNode*>(kids->data[i - 1]));
  }
}

}  // namespace

std::string Element::text() const {
  std::string out;
  if (node_ == nullptr) return out;
  each_text(node_, [&out](const char* text) { out += text; });
  return out;
}

std::size_t Element::text_length() const {
  std::size_t length = 0;
  if (node_ == nullptr) return length;
  // Sums the lengths without building the string that text() would return.
  each_text(node_, [&length](const char* text) { length += std::strlen(text); });
  return length;
}

}  // namespace html
