#include "clip/strip_junk.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clip/chrome_block.h"
#include "clip/hidden_style.h"
#include "clip/math_tex.h"
#include "clip/readable_text.h"
#include "clip/teaser_list.h"
#include "html/tree.h"

namespace clip {

namespace {

using html::Document;
using html::Element;
using html::Node;

constexpr std::array<std::string_view, 36> kJunkSelectors = {
    "script",
    "style",
    "noscript",
    "svg",
    "iframe",
    "nav",
    "footer",
    "aside",
    "form",
    "[class*='ad-']",
    "[class*='advertisement']",
    "[class*='social']",
    "[class*='share']",
    "[class*='popup']",
    "[class*='modal']",
    "[class*='cookie']",
    "[class*='newsletter']",
    "[class*='signup']",
    "[class*='subscribe']",
    "[class*='sidebar']",
    "[class*='widget']",
    "[class*='comment']",
    "[class*='related-']",
    "[class*='recommended']",
    "[class*='trending']",
    "[class*='nav']",
    "[id*='sidebar']",
    "[id*='comment']",
    "[id*='footer']",
    "[id*='nav']",
    "[id*='ad-']",
    "[id*='cookie']",
    "[id*='popup']",
    "[id*='modal']",
    "[aria-hidden='true']",
    "[hidden]",
};

constexpr std::size_t kScriptSelector = 0;  // "script"
constexpr std::size_t kClassAdSelector = 9;  // "[class*='ad-']"
constexpr std::size_t kIdAdSelector = 30;  // "[id*='ad-']"
static_assert(kJunkSelectors[kClassAdSelector] == "[class*='ad-']" &&
              kJunkSelectors[kIdAdSelector] == "[id*='ad-']");
constexpr std::size_t kFirstWrapperSelector = 8;  // "form"
constexpr std::size_t kLastWrapperSelector = 33;  // "[id*='modal']"

const std::vector<html::Selector>& junk_selectors() {
  static const std::vector<html::Selector> compiled = [] {
    std::vector<html::Selector> out;
    for (std::string_view text : kJunkSelectors) {
      if (auto selector = html::Selector::compile(text)) out.push_back(std::move(*selector));
    }
    return out;
  }();
  return compiled;
}

// Polynomial hashes of every prefix of a text (modulo 2^61 - 1), so the hash
// of any slice costs constant time.
class SliceHash {
 public:
  explicit SliceHash(std::string_view text) : prefix_(text.size() + 1), power_(text.size() + 1) {
    power_[0] = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      prefix_[i + 1] = add(mul(prefix_[i], kBase), static_cast<unsigned char>(text[i]) + 1);
      power_[i + 1] = mul(power_[i], kBase);
    }
  }
  std::uint64_t of(std::size_t first, std::size_t last) const {
    return add(prefix_[last], kMod - mul(prefix_[first], power_[last - first]));
  }

 private:
  static constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;
  static constexpr std::uint64_t kBase = 1'000'003;
  static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    std::uint64_t r = static_cast<std::uint64_t>(p & kMod) + static_cast<std::uint64_t>(p >> 61);
    return r >= kMod ? r - kMod : r;
  }
  static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t r = a + b;
    return r >= kMod ? r - kMod : r;
  }
  std::vector<std::uint64_t> prefix_;
  std::vector<std::uint64_t> power_;
};

}  // namespace

Cleaned clean_element(Element element, Cleaning cleaning, std::string_view title) {
  const bool keep_text_holders = cleaning != Cleaning::EveryMatch;
  const bool reading = cleaning == Cleaning::Reading;
  const std::string working = element.outer_html();
  const Document doc = Document::parse(working);

  std::vector<std::pair<Element, std::pair<std::size_t, std::size_t>>> ranges;
  const std::string whole = html::outer_html_with_ranges(doc.root(), ranges);
  std::unordered_map<Node, std::pair<std::size_t, std::size_t>> range_of;
  range_of.reserve(ranges.size());
  // The copy of the element: the one whose serialisation is the working text.
  Element copy;
  for (const auto& [e, range] : ranges) {
    range_of.emplace(e, range);
    if (!copy && range.second - range.first == working.size() &&
        std::string_view(whole).substr(range.first, working.size()) == working)
      copy = e;
  }
  const Element scope = copy ? copy : doc.body();
  const ReadableText readable(doc.root());
  const std::size_t total = readable.text(scope);

  // The junk fragments, by hash; a holder of most of the text is no junk.
  const SliceHash hash(whole);
  std::unordered_multimap<std::uint64_t, std::string_view> fragments;
  const auto matched = html::select_each(doc, junk_selectors());
  for (std::size_t i = 0; i < matched.size(); ++i) {
    // Only a form or a class or id match can be a wrapper; script, nav,
    // footer, aside and hidden parts never are.
    const bool may_wrap = i >= kFirstWrapperSelector && i <= kLastWrapperSelector;
    for (Element match : matched[i]) {
      // A script holding a formula's TeX is the formula, not code.
      bool display = false;
      if (i == kScriptSelector && mathjax_script(match, display)) continue;
      // Substring matches as written, except in a reading view, where an
      // advert's name must begin a word ("read-more" is the story).
      if (reading && i == kClassAdSelector && !names_ad(match.attr("class").value_or(""))) continue;
      if (reading && i == kIdAdSelector && !names_ad(match.attr("id").value_or(""))) continue;
      if (keep_text_holders && may_wrap && total > 0 &&
          static_cast<double>(readable.text(match)) > kJunkHolderShare * static_cast<double>(total))
        continue;
      const auto [first, last] = range_of.at(match);
      fragments.emplace(hash.of(first, last), std::string_view(whole).substr(first, last - first));
    }
  }
  // Reading: a part the page's own style hides, unless it holds most of the
  // text (a page hidden until its scripts have run) or a formula's source.
  auto hidden = [&](Node node) {
    const Element e = node.element();
    return reading && node != scope && hidden_by_style(e) &&
           !(total > 0 &&
             static_cast<double>(readable.text(e)) > kJunkHolderShare * static_cast<double>(total)) &&
           !holds_formula(e);
  };
  auto is_junk = [&](Node node) {
    if (hidden(node)) return true;
    if (fragments.empty()) return false;
    const auto [first, last] = range_of.at(node);
    const auto [from, to] = fragments.equal_range(hash.of(first, last));
    for (auto it = from; it != to; ++it) {
      if (it->second == std::string_view(whole).substr(first, last - first)) return true;
    }
    return false;
  };

  // Reading: chrome blocks, and the first h1 or h2 when it repeats the title.
  // On an index page (teasers in several lists holding nearly all the
  // text, or no run of paragraphs beside them) the teasers are what the
  // page holds.
  const bool teasers_are_chrome =
      reading &&
      static_cast<double>(teaser_text(scope, readable)) <= kJunkHolderShare * static_cast<double>(total) &&
      paragraph_run(scope, readable);
  bool heading_seen = false;
  auto cut_for_reading = [&](Node node) {
    if (node == scope) return false;
    const Element e = node.element();
    if (!heading_seen && e.is_html() && (e.tag() == "h1" || e.tag() == "h2")) {
      heading_seen = true;
      if (repeats_title(e.text(), title)) return true;
    }
    return chrome_block(e, readable, total, teasers_are_chrome);
  };

  // One walk from the copy down; a junk element is cut whole.
  Cleaned out;
  out.text = total;
  const auto [scope_first, scope_last] = range_of.at(scope);
  std::size_t emitted = scope_first;
  std::vector<Node> stack;
  if (copy) {
    stack.push_back(scope);
  } else {
    // No exact copy (markup that does not survive a second parse): the
    // body's content stands for it.
    const Node body = scope;
    for (std::size_t i = body.child_count(); i > 0; --i) stack.push_back(body.child(i - 1));
    emitted = whole.find('>', scope_first) + 1;
  }
  while (!stack.empty()) {
    const Node node = stack.back();
    stack.pop_back();
    if (!node.is_element()) continue;
    const bool junk = is_junk(node);
    if (junk || (reading && cut_for_reading(node))) {
      const auto [first, last] = range_of.at(node);
      out.html.append(whole, emitted, first - emitted);
      emitted = last;
      const std::size_t cut = std::min(out.text, readable.text(node.element()));
      out.text -= cut;
      if (!junk) out.chrome_text += cut;
      continue;
    }
    for (std::size_t i = node.child_count(); i > 0; --i) stack.push_back(node.child(i - 1));
  }
  const std::size_t end = copy ? scope_last : scope_last - std::string_view("</body>").size();
  if (end > emitted) out.html.append(whole, emitted, end - emitted);
  return out;
}

bool names_ad(std::string_view names) {
  for (std::size_t at = names.find("ad-"); at != std::string_view::npos; at = names.find("ad-", at + 1)) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(names[at - 1]);
    if (!std::isalnum(before)) return true;
  }
  return false;
}

std::string strip_junk_from_element(Element element) { return clean_element(element).html; }

}  // namespace clip
