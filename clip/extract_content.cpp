#include "clip/extract_content.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "clip/content_score.h"
#include "clip/readable_text.h"
#include "clip/strip_junk.h"
#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Document;
using html::Element;
using html::Node;

constexpr std::array<std::string_view, 3> kMainSelectors = {"main", "[role='main']", "[role=\"main\"]"};

constexpr std::array<std::string_view, 10> kClassSelectors = {
    ".post-content", ".entry-content",  ".article-content", ".content-area", ".post-body",
    ".article-body", ".single-content", ".the-content",     ".docs-content", "#content"};

// Only candidates with more text than this can be chosen from the class list.
constexpr std::size_t kMinCandidateText = 200;
// An article or main candidate must hold at least this share of the page's
// readable text.
constexpr double kMinCandidateShare = 0.1;
// Cutting chrome blocks must leave at least this share of the text the junk
// selectors leave; below it the cut is taken for a mistake and only the
// selectors' cut is made.
constexpr double kMinReadingShare = 0.15;

// Text lengths of the wanted elements, measured in one pass over the tree
// so that nested candidates do not cost a walk each.
std::unordered_map<Node, std::size_t> text_lengths(const Document& doc, const std::vector<Element>& wanted) {
  std::unordered_map<Node, std::size_t> out;
  for (Element e : wanted) out.emplace(e, 0);
  struct Frame {
    Node node;
    std::size_t before;  // running total when the node was entered
  };
  std::size_t total = 0;
  std::vector<Frame> stack{{doc.root(), 0}};
  std::vector<std::pair<Node, std::size_t>> open;  // wanted elements being measured
  // Pre-order walk; an element's length is the running total at its exit
  // minus the total at its entry. Exits are marked by an empty frame.
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    if (!frame.node) {
      auto [node, before] = open.back();
      open.pop_back();
      out[node] = total - before;
      continue;
    }
    const Node node = frame.node;
    if (node.is_text()) {
      total += node.text().size();
      continue;
    }
    const std::size_t kids = node.child_count();
    if (kids == 0) continue;
    if (out.count(node) != 0) {
      open.emplace_back(node, total);
      stack.push_back({Node(), 0});
    }
    for (std::size_t i = kids; i > 0; --i) stack.push_back({node.child(i - 1), 0});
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

MainContent extract_main_content(std::string_view page_html) {
  return extract_main_content(Document::parse(page_html));
}

MainContent extract_main_content(const Document& doc) {
  MainContent result;
  result.title = page_title(doc);
  const ReadableText readable(doc.root());
  const std::size_t page_text = readable.text(doc.body() ? doc.body() : doc.root());
  // A named candidate holding a small share of the page's text is a teaser
  // card, a related-story box or an advert slot, not the article.
  auto holds_share = [&](Element e) {
    return static_cast<double>(readable.text(e)) >= kMinCandidateShare * static_cast<double>(page_text);
  };
  auto clean = [&](Element e) {
    Cleaned cleaned = clean_element(e, Cleaning::Reading, result.title);
    if (static_cast<double>(cleaned.text) <
        kMinReadingShare * static_cast<double>(cleaned.text + cleaned.chrome_text))
      return clean_element(e);
    return cleaned;
  };
  auto take = [&](Cleaned cleaned) {
    if (cleaned.text == 0) return false;
    result.html = std::move(cleaned.html);
    return true;
  };

  // Articles: the one with the most text; the later one on a tie.
  const auto articles = html::select(doc, "article");
  if (!articles.empty()) {
    const auto lengths = text_lengths(doc, articles);
    Element best;
    std::size_t best_length = 0;
    for (Element article : articles) {
      const std::size_t length = lengths.at(article);
      if (!best || length >= best_length) {
        best = article;
        best_length = length;
      }
    }
    if (holds_share(best) && take(clean(best))) return result;
  }

  for (std::string_view selector : kMainSelectors) {
    if (Element first = html::select_first(doc, selector)) {
      if (holds_share(first) && take(clean(first))) return result;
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
      const std::size_t length = lengths.at(candidate);
      if (length > kMinCandidateText && (!best || length > best_length)) {
        best = candidate;
        best_length = length;
      }
    }
    if (best && take(clean(best))) return result;
  }

  // Nothing names the article: the block its paragraphs point to.
  const auto blocks = main_blocks(doc, readable);
  if (!blocks.empty()) {
    Cleaned joined;
    for (Element block : blocks) {
      Cleaned cleaned = clean(block);
      joined.html += cleaned.html;
      joined.text += cleaned.text;
    }
    if (blocks.size() > 1) joined.html = "<div>" + joined.html + "</div>";
    if (take(std::move(joined))) return result;
  }

  if (Element body = html::select_first(doc, "body")) {
    result.html = strip_junk_from_element(body);
    return result;
  }
  result.html = doc.root().outer_html();
  return result;
}

}  // namespace clip
