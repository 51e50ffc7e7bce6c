#include "clip/extract_content.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "html/html_node.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Document;
using html::Element;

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

constexpr std::array<std::string_view, 3> kMainSelectors = {"main", "[role='main']", "[role=\"main\"]"};

constexpr std::array<std::string_view, 10> kClassSelectors = {
    ".post-content", ".entry-content",  ".article-content", ".content-area", ".post-body",
    ".article-body", ".single-content", ".the-content",     ".docs-content", "#content"};

// Only candidates with more text than this can be chosen from the class list.
constexpr std::size_t kMinCandidateText = 200;

// Deletes every occurrence of `fragment` from `text` (left to right, not
// overlapping); false when there is none.
bool erase_all(std::string& text, std::string_view fragment) {
  const std::boyer_moore_horspool_searcher searcher(fragment.begin(), fragment.end());
  auto hit = std::search(text.cbegin(), text.cend(), searcher);
  if (hit == text.cend()) return false;
  std::string out;
  out.reserve(text.size());
  auto from = text.cbegin();
  while (hit != text.cend()) {
    out.append(from, hit);
    from = hit + static_cast<std::ptrdiff_t>(fragment.size());
    hit = std::search(from, text.cend(), searcher);
  }
  out.append(from, text.cend());
  text = std::move(out);
  return true;
}

// Text lengths of the wanted elements, measured in one pass over the tree
// so that nested candidates do not cost a walk each.
std::unordered_map<GumboNode*, std::size_t> text_lengths(const Document& doc,
                                                         const std::vector<Element>& wanted) {
  std::unordered_map<GumboNode*, std::size_t> out;
  for (Element e : wanted) out.emplace(e.raw(), 0);
  struct Frame {
    GumboNode* node;
    std::size_t before;  // running total when the node was entered
  };
  std::size_t total = 0;
  std::vector<Frame> stack{{doc.root().raw(), 0}};
  std::vector<std::pair<GumboNode*, std::size_t>> open;  // wanted elements being measured
  // Pre-order walk; an element's length is the running total at its exit
  // minus the total at its entry. Exits are marked by a null frame.
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (frame.node == nullptr) {
      auto [node, before] = open.back();
      open.pop_back();
      out[node] = total - before;
      continue;
    }
    GumboNode* node = frame.node;
    if (html::is_text(node)) {
      total += std::char_traits<char>::length(node->v.text.text);
      continue;
    }
    const GumboVector* kids = html::child_vector(node);
    if (kids == nullptr) continue;
    if (out.count(node) != 0) {
      open.emplace_back(node, total);
      stack.push_back({nullptr, 0});
    }
    for (unsigned i = kids->length; i > 0; --i)
      stack.push_back({static_cast<GumboNode*>(kids->data[i - 1]), 0});
  }
  return out;
}

std::string cut_at_separator(std::string_view title) {
  std::size_t cut = title.size();
  for (std::string_view sep :
       {std::string_view("|"), std::string_view("\u2013"), std::string_view("\u2014")}) {
    cut = std::min(cut, title.find(sep));
  }
  return std::string(util::trim(title.substr(0, cut)));
}

}  // namespace

std::string page_title(const Document& doc) {
  if (Element title = html::select_first(doc, "title")) {
    std::string cut = cut_at_separator(util::trim(title.text()));
    if (!cut.empty()) return cut;
  }
  if (Element h1 = html::select_first(doc, "h1")) {
    std::string text(util::trim(h1.text()));
    if (!text.empty()) return text;
  }
  return std::string(kUntitledPage);
}

std::string strip_junk_from_element(Element element) {
  std::string working = element.outer_html();
  const Document doc = Document::parse(working);

  // One serialisation of the re-parsed page; every fragment is a slice of it.
  std::vector<std::pair<Element, std::pair<std::size_t, std::size_t>>> ranges;
  const std::string whole = html::outer_html_with_ranges(doc.root(), ranges);
  std::unordered_map<GumboNode*, std::size_t> range_of;
  range_of.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) range_of.emplace(ranges[i].first.raw(), i);

  std::vector<html::Selector> selectors;
  for (std::string_view text : kJunkSelectors) {
    if (auto selector = html::Selector::compile(text)) selectors.push_back(std::move(*selector));
  }
  std::vector<std::string_view> fragments;
  for (const auto& matches : html::select_each(doc, selectors)) {
    for (Element match : matches) {
      const auto [first, last] = ranges[range_of.at(match.raw())].second;
      fragments.push_back(std::string_view(whole).substr(first, last - first));
    }
  }
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  fragments.erase(std::unique(fragments.begin(), fragments.end()), fragments.end());
  for (std::string_view fragment : fragments) {
    if (working.empty()) break;
    erase_all(working, fragment);
  }
  return working;
}

MainContent extract_main_content(std::string_view page_html) {
  return extract_main_content(Document::parse(page_html));
}

MainContent extract_main_content(const Document& doc) {
  MainContent result;
  result.title = page_title(doc);

  auto usable = [](const std::string& cleaned) { return !util::trim(cleaned).empty(); };

  // Articles: the one with the most text; the later one on a tie.
  const auto articles = html::select(doc, "article");
  if (!articles.empty()) {
    const auto lengths = text_lengths(doc, articles);
    Element best;
    std::size_t best_length = 0;
    for (Element article : articles) {
      const std::size_t length = lengths.at(article.raw());
      if (!best || length >= best_length) {
        best = article;
        best_length = length;
      }
    }
    std::string cleaned = strip_junk_from_element(best);
    if (usable(cleaned)) {
      result.html = std::move(cleaned);
      return result;
    }
  }

  for (std::string_view selector : kMainSelectors) {
    if (Element first = html::select_first(doc, selector)) {
      std::string cleaned = strip_junk_from_element(first);
      if (usable(cleaned)) {
        result.html = std::move(cleaned);
        return result;
      }
    }
  }

  // The class and id list: the match with the most text, above the minimum;
  // the earliest wins a tie. Cleaning is pure, so only the winner is cleaned.
  std::vector<Element> candidates;
  for (std::string_view selector : kClassSelectors) {
    for (Element match : html::select(doc, selector)) candidates.push_back(match);
  }
  if (!candidates.empty()) {
    const auto lengths = text_lengths(doc, candidates);
    Element best;
    std::size_t best_length = 0;
    for (Element candidate : candidates) {
      const std::size_t length = lengths.at(candidate.raw());
      if (length > kMinCandidateText && (!best || length > best_length)) {
        best = candidate;
        best_length = length;
      }
    }
    if (best) {
      result.html = strip_junk_from_element(best);
      return result;
    }
  }

  if (Element body = html::select_first(doc, "body")) {
    result.html = strip_junk_from_element(body);
    return result;
  }
  result.html = doc.root().outer_html();
  return result;
}

}  // namespace clip
