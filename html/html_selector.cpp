// Selector compilation and matching for simple compound selectors.
#include <gumbo.h>

#include <algorithm>
#include <array>

#include "html/html.h"
#include "html/html_node.h"
#include "util/unicode.h"

namespace html {

namespace {

// The attribute operators: Exists is a bare [name], Equals is "=", and the others come from the
// two-character forms "~=", "|=", "^=", "$=" and "*=" in parse_attribute.
enum class Op { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

// One bracketed attribute condition. find_attribute compares lower_name for HTML elements and name
// as written for other namespaces.
struct AttrTest {
  std::string name;  // as written
  std::string lower_name;
  Op op = Op::Exists;
  std::string value;
  // Zero leaves case folding to attribute_matches' per-attribute default; 'i' forces folding and
  // 's' forbids it.
  char flag = 0;  // 'i', 's' or none
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes of 0x80 and above count as ident characters, so multi-byte UTF-8 sequences pass through
// unchanged.
bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a CSS escape after the backslash at text[pos - 1]; false at the end.
bool read_escape(std::string_view text, std::size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] == '\n') return false;
  if (hex_value(text[pos]) < 0) {
    out += text[pos++];
    return true;
  }
  char32_t cp = 0;
  for (int digits = 0; digits < 6 && pos < text.size() && hex_value(text[pos]) >= 0; ++digits) {
    cp = cp * 16 + static_cast<char32_t>(hex_value(text[pos++]));
  }
  if (pos < text.size() && is_space(text[pos])) ++pos;
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = util::kReplacement;
  util::append_utf8(out, cp);
  return true;
}

// Appends to out without clearing it. Fails when nothing was consumed or when an escape runs into
// the end or a newline.
bool read_ident(std::string_view text, std::size_t& pos, std::string& out) {
  const std::size_t start = pos;
  while (pos < text.size()) {
    if (text[pos] == '\\') {
      ++pos;
      if (!read_escape(text, pos, out)) return false;
    } else if (is_ident_char(text[pos])) {
      out += text[pos++];
    } else {
      break;
    }
  }
  return pos > start;
}

// pos must be on the opening quote and ends just past the closing one. A backslash-newline pair is
// dropped as a line continuation. A bare newline, or the end of the text before the closing quote,
// fails.
bool read_string(std::string_view text, std::size_t& pos, std::string& out) {
  const char quote = text[pos++];
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == quote) return true;
    if (c == '\n') return false;
    if (c == '\\') {
      if (pos < text.size() && text[pos] == '\n') {
        ++pos;
        continue;
      }
      if (!read_escape(text, pos, out)) return false;
    } else {
      out += c;
    }
  }
  return false;
}

void skip_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
}

// Attributes whose values HTML matches without regard to ASCII case.
bool case_insensitive_attribute(std::string_view name) {
  // Consulted only when the test has no flag and the element is in the HTML namespace.
  static constexpr std::array<std::string_view, 46> kNames = {
      "accept",     "accept-charset", "align",     "alink",    "axis",     "bgcolor", "charset",
      "checked",    "clear",          "codetype",  "color",    "compact",  "declare", "defer",
      "dir",        "direction",      "disabled",  "enctype",  "face",     "frame",   "hreflang",
      "http-equiv", "lang",           "language",  "link",     "media",    "method",  "multiple",
      "nohref",     "noresize",       "noshade",   "nowrap",   "readonly", "rel",     "rev",
      "rules",      "scope",          "scrolling", "selected", "shape",    "target",  "text",
      "type",       "valign",         "valuetype", "vlink"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Folds ASCII letters only; every other byte, including UTF-8 bytes, must match exactly.
bool char_equal(char a, char b, bool fold) {
  if (!fold) return a == b;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

bool text_equal(std::string_view a, std::string_view b, bool fold) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!char_equal(a[i], b[i], fold)) return false;
  }
  return true;
}

bool text_contains(std::string_view haystack, std::string_view needle, bool fold) {
  if (!fold) return haystack.find(needle) != std::string_view::npos;
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return char_equal(a, b, true); }) != haystack.end();
}

// Whether the white-space separated list holds the token.
bool has_token(std::string_view list, std::string_view token, bool fold) {
  // An empty token never matches, even in a list that is empty or all white space.
  if (token.empty()) return false;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_space(list[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < list.size() && !is_space(list[pos])) ++pos;
    // Runs of white space are skipped, so "a  b" still holds "b".
    if (pos > start && text_equal(list.substr(start, pos - start), token, fold)) return true;
  }
  return false;
}

// A namespaced attribute is compared by its prefixed name from attribute_name, so the selector
// must spell the prefix out.
const GumboAttribute* find_attribute(const GumboNode* node, const AttrTest& test, bool html) {
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    const std::string_view want = html ? test.lower_name : test.name;
    if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE) {
      if (want == attribute->name) return attribute;
    } else if (want == attribute_name(attribute)) {
      return attribute;
    }
  }
  return nullptr;
}

bool attribute_matches(const GumboNode* node, const AttrTest& test) {
  const bool html = node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
  const GumboAttribute* attribute = find_attribute(node, test, html);
  if (attribute == nullptr) return false;
  const std::string_view value = attribute->value;
  const std::string_view want = test.value;
  // An explicit 's' never folds; with no flag, folding applies only to HTML elements and to listed
  // attributes such as "type".
  const bool fold =
      test.flag == 'i' || (test.flag == 0 && html && case_insensitive_attribute(test.lower_name));
  switch (test.op) {
    case Op::Exists:
      return true;
    case Op::Equals:
      return text_equal(value, want, fold);
    case Op::Includes:
      // A wanted value that contains white space can never equal a single token, so it matches
      // nothing.
      return want.find_first_of(" \t\n\r\f") == std::string_view::npos && has_token(value, want, fold);
    case Op::DashMatch:
      // Whole-value equality, or the value followed by '-': "en" matches "en" and "en-US" but not
      // "english".
      return text_equal(value, want, fold) || (value.size() > want.size() && value[want.size()] == '-' &&
                                               text_equal(value.substr(0, want.size()), want, fold));
    // An empty wanted value matches nothing for the prefix, suffix and substring forms.
    case Op::Prefix:
      return !want.empty() && value.size() >= want.size() &&
             text_equal(value.substr(0, want.size()), want, fold);
    case Op::Suffix:
      return !want.empty() && value.size() >= want.size() &&
             text_equal(value.substr(value.size() - want.size()), want, fold);
    case Op::Substring:
      return !want.empty() && text_contains(value, want, fold);
  }
  return false;
}

}  // namespace

// One comma-separated alternative. An element matches only if its tag, every id, every class and
// every attribute test hold; a selector matches if any of its compounds does.
struct Selector::Compound {
  std::string type;  // empty or "*" for any element
  std::string lower_type;
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttrTest> attributes;
};

namespace {

// pos starts on '[' and on success ends past ']'. The value is either a quoted string or an
// identifier.
bool parse_attribute(std::string_view text, std::size_t& pos, AttrTest& test) {
  ++pos;  // '['
  skip_space(text, pos);
  if (!read_ident(text, pos, test.name)) return false;
  test.lower_name = util::ascii_lower(test.name);
  skip_space(text, pos);
  if (pos >= text.size()) return false;
  if (text[pos] == ']') {
    ++pos;
    return true;
  }
  if (text[pos] == '=') {
    test.op = Op::Equals;
    ++pos;
  } else {
    // A lone '~', '|', '^', '$' or '*' without '=' makes the selector invalid.
    if (pos + 1 >= text.size() || text[pos + 1] != '=') return false;
    switch (text[pos]) {
      case '~':
        test.op = Op::Includes;
        break;
      case '|':
        test.op = Op::DashMatch;
        break;
      case '^':
        test.op = Op::Prefix;
        break;
      case '$':
        test.op = Op::Suffix;
        break;
      case '*':
        test.op = Op::Substring;
        break;
      default:
        return false;
    }
    pos += 2;
  }
  skip_space(text, pos);
  if (pos >= text.size()) return false;
  if (text[pos] == '\'' || text[pos] == '"') {
    if (!read_string(text, pos, test.value)) return false;
  } else if (!read_ident(text, pos, test.value)) {
    return false;
  }
  skip_space(text, pos);
  if (pos < text.size() && (text[pos] == 'i' || text[pos] == 'I' || text[pos] == 's' || text[pos] == 'S')) {
    // OR-ing 0x20 lowercases the flag, so 'I' and 'S' are stored as 'i' and 's'.
    test.flag = static_cast<char>(text[pos] | 0x20);
    ++pos;
    skip_space(text, pos);
  }
  if (pos >= text.size() || text[pos] != ']') return false;
  ++pos;
  return true;
}

// An optional type ("*" or an identifier) is followed by any run of .class, #id and [attribute]
// parts. It fails when nothing was consumed, so an empty text or one starting with ':' or '>' is
// rejected.
bool parse_compound(std::string_view text, std::size_t& pos, Selector::Compound& out) {
  const std::size_t start = pos;
  if (pos < text.size() && text[pos] == '*') {
    out.type = "*";
    ++pos;
  } else if (pos < text.size() && (is_ident_char(text[pos]) || text[pos] == '\\')) {
    if (!read_ident(text, pos, out.type)) return false;
  }
  out.lower_type = util::ascii_lower(out.type);
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '.' || c == '#') {
      ++pos;
      std::string name;
      if (!read_ident(text, pos, name)) return false;
      (c == '.' ? out.classes : out.ids).push_back(std::move(name));
    } else if (c == '[') {
      AttrTest test;
      if (!parse_attribute(text, pos, test)) return false;
      out.attributes.push_back(std::move(test));
    } else {
      break;
    }
  }
  return pos > start;
}

bool compound_matches(const Selector::Compound& compound, const GumboNode* node, bool quirks) {
  if (!is_element(node)) return false;
  const bool html = node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
  if (!compound.type.empty() && compound.type != "*") {
    const GumboTag tag = node->v.element.tag;
    // Known HTML tags are compared with gumbo's normalised name. Unknown HTML tags are compared
    // with the lowercased type, and foreign elements with the type exactly as written.
    if (html && tag != GUMBO_TAG_UNKNOWN) {
      if (compound.lower_type != gumbo_normalized_tagname(tag)) return false;
    } else if (html ? tag_name(node) != compound.lower_type : tag_name(node) != compound.type) {
      return false;
    }
  }
  if (!compound.ids.empty() || !compound.classes.empty()) {
    const Element element{const_cast<GumboNode*>(node)};
    // Every id must equal the element's single id attribute, so "#a#b" matches only when a and b
    // are the same.
    for (const std::string& id : compound.ids) {
      const auto value = element.attr("id");
      // Ids and classes compare without regard to ASCII case only in quirks mode.
      if (!value || !text_equal(*value, id, quirks)) return false;
    }
    if (!compound.classes.empty()) {
      const auto value = element.attr("class");
      if (!value) return false;
      for (const std::string& name : compound.classes) {
        if (!has_token(*value, name, quirks)) return false;
      }
    }
  }
  for (const AttrTest& test : compound.attributes) {
    if (!attribute_matches(node, test)) return false;
  }
  return true;
}

bool list_matches(const std::vector<Selector::Compound>& list, const GumboNode* node, bool quirks) {
  for (const auto& compound : list) {
    if (compound_matches(compound, node, quirks)) return true;
  }
  return false;
}

// Pre-order walk below `top` (and `top` itself when include_top), calling
// visit for every element; visit returns false to stop.
template <typename Visit>
void walk_elements(GumboNode* top, bool include_top, Visit visit) {
  // Uses an explicit stack rather than recursion, so a deep tree costs heap rather than call-stack
  // frames. Children are pushed last-first so the first child pops first, which gives document
  // order.
  std::vector<GumboNode*> stack;
  auto push_children = [&stack](GumboNode* node) {
    const GumboVector* kids = child_vector(node);
    if (kids == nullptr) return;
    for (unsigned i = kids->length; i > 0; --i) {
      auto* kid = static_cast<GumboNode*>(kids->data[i - 1]);
      if (is_element(kid)) stack.push_back(kid);
    }
  };
  if (include_top && is_element(top)) {
    stack.push_back(top);
  } else {
    push_children(top);
  }
  while (!stack.empty()) {
    GumboNode* node = stack.back();
    stack.pop_back();
    // Stopping returns at once; elements still on the stack are never visited.
    if (!visit(node)) return;
    push_children(node);
  }
}

// With first_only the walk stops after the first match, so the result holds at most one element.
std::vector<Element> collect(GumboNode* top, bool include_top, const Selector& selector, bool first_only) {
  std::vector<Element> out;
  const bool quirks = in_quirks_mode(top);
  walk_elements(top, include_top, [&](GumboNode* node) {
    if (list_matches(selector.compounds(), node, quirks)) {
      out.emplace_back(node);
      if (first_only) return false;
    }
    return true;
  });
  return out;
}

}  // namespace

Selector::Selector() = default;
Selector::Selector(const Selector&) = default;
Selector::Selector(Selector&&) noexcept = default;
Selector& Selector::operator=(const Selector&) = default;
Selector& Selector::operator=(Selector&&) noexcept = default;
Selector::~Selector() = default;

// Accepts only compounds separated by commas. Anything else ends compilation with nullopt: "div p"
// fails at 'p', "a," fails on the empty compound after the comma, and an empty text fails
// outright.
std::optional<Selector> Selector::compile(std::string_view text) {
  Selector selector;
  std::size_t pos = 0;
  while (true) {
    skip_space(text, pos);
    Compound compound;
    if (!parse_compound(text, pos, compound)) return std::nullopt;
    selector.list_.push_back(std::move(compound));
    skip_space(text, pos);
    if (pos == text.size()) break;
    if (text[pos] != ',') return std::nullopt;  // combinators and pseudo-classes
    ++pos;
  }
  return selector;
}

bool Selector::matches(Element element) const {
  // A null element matches nothing.
  if (!element) return false;
  return list_matches(list_, element.raw(), in_quirks_mode(element.raw()));
}

// include_top is true, so the root itself can match.
std::vector<Element> select(const Document& doc, const Selector& selector) {
  return collect(doc.root().raw(), true, selector, false);
}

std::vector<Element> select(const Document& doc, std::string_view selector) {
  const auto compiled = Selector::compile(selector);
  if (!compiled) return {};
  return select(doc, *compiled);
}

// Only descendants of scope are searched; scope itself never matches.
std::vector<Element> select(Element scope, const Selector& selector) {
  if (!scope) return {};
  return collect(scope.raw(), false, selector, false);
}

std::vector<Element> select(Element scope, std::string_view selector) {
  const auto compiled = Selector::compile(selector);
  if (!compiled) return {};
  return select(scope, *compiled);
}

// Walks the tree once and tests every element against each selector, so each inner vector is in
// document order. Quirks mode is taken once from the document.
std::vector<std::vector<Element>> select_each(const Document& doc, const std::vector<Selector>& selectors) {
  std::vector<std::vector<Element>> out(selectors.size());
  const bool quirks = doc.quirks();
  walk_elements(doc.root().raw(), true, [&](GumboNode* node) {
    for (std::size_t i = 0; i < selectors.size(); ++i) {
      if (list_matches(selectors[i].compounds(), node, quirks)) out[i].emplace_back(node);
    }
    return true;
  });
  return out;
}

// An invalid selector returns an empty Element, just as when nothing matches.
Element select_first(const Document& doc, std::string_view selector) {
  const auto compiled = Selector::compile(selector);
  if (!compiled) return {};
  auto found = collect(doc.root().raw(), true, *compiled, true);
  return found.empty() ? Element() : found.front();
}

Element select_first(Element scope, std::string_view selector) {
  const auto compiled = Selector::compile(selector);
  if (!scope || !compiled) return {};
  auto found = collect(scope.raw(), false, *compiled, true);
  return found.empty() ? Element() : found.front();
}

}  // namespace html
