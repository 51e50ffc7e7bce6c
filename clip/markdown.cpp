#include "clip/markdown.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "clip/footnotes.h"
#include "clip/gfm_table.h"
#include "clip/image_source.h"
#include "clip/link_target.h"
#include "clip/math_tex.h"
#include "html/html.h"
#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;
using html::Node;
using html::Tag;

// Elements nested deeper than this inside rewriting elements (emphasis,
// links, quotes, list items, table cells, notes) write nothing of their
// own; it bounds the work and the indentation hostile nesting could cause.
constexpr int kMaxRewriteDepth = 32;

bool is_ws(char32_t cp) { return util::is_white_space(cp); }

// Position after the last non-white-space character of text[from..], or
// npos when there is none; `first` gets the first one's position.
bool visible_span(const std::string& text, std::size_t from, std::size_t& first, std::size_t& last) {
  std::size_t pos = from;
  first = std::string::npos;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!is_ws(util::decode_utf8(text, pos))) {
      if (first == std::string::npos) first = at;
      last = pos;
    }
  }
  return first != std::string::npos;
}

bool ends_with(const std::string& text, char c) { return !text.empty() && text.back() == c; }

// The output ends at a line start, perhaps followed by blanks.
bool at_line_start(const std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == ' ') --end;
  return end == 0 || out[end - 1] == '\n';
}

std::string_view attr_or_empty(Element e, std::string_view name) { return e.attr(name).value_or(""); }

// Whether the class attribute holds the word as one of its classes.
bool has_class(Element e, std::string_view word) {
  const std::string_view classes = attr_or_empty(e, "class");
  std::size_t at = 0;
  while (at < classes.size()) {
    at = classes.find_first_not_of(" \t\n\r\f", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(classes.find_first_of(" \t\n\r\f", at), classes.size());
    if (classes.substr(at, end - at) == word) return true;
    at = end;
  }
  return false;
}

// Where the text opens a list item with a number ("12." or "3)" then white
// space or its end): the position of the "." or ")"; npos otherwise.
std::size_t ordered_marker(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && end - at < 10 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == at || end - at > 9 || end >= text.size() || (text[end] != '.' && text[end] != ')')) {
    return std::string_view::npos;
  }
  const bool spaced = end + 1 == text.size() || text[end + 1] == ' ' || text[end + 1] == '\t' ||
                      text[end + 1] == '\n' || text[end + 1] == '\r';
  return spaced ? end : std::string_view::npos;
}

// A link that only skips to another part of the page ("Skip to content",
// "Jump to navigation").
bool skip_link(Element a) {
  const std::string_view href = attr_or_empty(a, "href");
  if (href.find('#') == std::string_view::npos) return false;
  if (has_class(a, "skip-link") || has_class(a, "mw-jump-link") || has_class(a, "skiplink")) return true;
  const std::string text = util::ascii_lower(util::trim(a.text()));
  return text.starts_with("skip to") || text.starts_with("jump to") || text.starts_with("skip navigation");
}

// Rendered copies of a formula whose source the page keeps beside them
// (MathJax's preview and output next to its script; KaTeX's HTML next to
// its MathML), and MathJax 3's drawn glyphs.
bool rendered_math(Element e) {
  return has_class(e, "katex-html") || has_class(e, "MathJax_Preview") || has_class(e, "MathJax_Display") ||
         has_class(e, "MathJax_SVG") || has_class(e, "MathJax_SVG_Display") ||
         has_class(e, "MathJax_CHTML") || (has_class(e, "MathJax") && e.tag() != "mjx-container");
}

// An element its style sets inline ("display: inline-block" and kin).
bool inline_display(Element e) {
  const std::string_view style = attr_or_empty(e, "style");
  const std::size_t at = style.find("display");
  if (at == std::string_view::npos) return false;
  std::size_t value = style.find_first_not_of(" \t:", at + 7);
  if (value == std::string_view::npos) return false;
  if (style.compare(value, 8, "-webkit-") == 0) value += 8;
  return style.compare(value, 6, "inline") == 0;
}

enum class Kind {
  Plain,  // writes only its content
  Skip,  // writes nothing at all
  Heading,  // h1..h6
  Block,  // p, div, section, header, footer
  Br,
  Hr,
  Emphasis,  // b, strong, i, em, s, del, cite
  Quote,  // blockquote
  InlineQuote,  // q
  List,  // ul, ol, menu
  Item,  // li
  Code,  // code outside pre
  Pre,
  Link,  // a with an href
  Image,
  Table,
  Row,
  Cell,
  Term,  // dt, summary: a paragraph in bold
  Math,  // a formula, written whole
  Call,  // a footnote call, written whole
  Note,  // the block holding a footnote
};

bool rewrites(Kind kind) {
  return kind == Kind::Emphasis || kind == Kind::Quote || kind == Kind::InlineQuote || kind == Kind::Item ||
         kind == Kind::Link || kind == Kind::Cell || kind == Kind::Term || kind == Kind::Note;
}

// Kinds written whole on entry: their children are not visited.
bool atom(Kind kind) { return kind == Kind::Math || kind == Kind::Call; }

struct ListContext {
  Tag tag;  // ul, ol or menu
  int items = 0;
};

struct TableContext {
  bool layout = false;  // cells become blocks
  std::vector<std::vector<std::string>> rows;
};

class Converter {
 public:
  explicit Converter(std::string_view base_url) : base_(base_url) {}

  std::string run(std::string_view html_text) {
    const html::Document doc = html::Document::parse(html_text);
    footnotes_ = find_footnotes(doc.root());
    struct Frame {
      Node node;
      bool exiting;
      Kind kind;
      std::size_t start;
    };
    std::vector<Frame> stack{{doc.root(), false, Kind::Plain, 0}};
    while (!stack.empty()) {
      Frame frame = stack.back();
      stack.pop_back();
      const Node node = frame.node;
      if (frame.exiting) {
        exit(node, frame.kind, frame.start);
        continue;
      }
      if (node.is_text()) {
        text(node);
        continue;
      }
      if (!node.is_element()) continue;
      const Kind kind = classify(node);
      if (kind == Kind::Skip) continue;
      if (atom(kind)) {
        write_atom(node, kind);
        continue;
      }
      enter(node, kind);
      stack.push_back({node, true, kind, out_.size()});
      for (std::size_t i = node.child_count(); i > 0; --i) {
        stack.push_back({node.child(i - 1), false, Kind::Plain, 0});
      }
    }
    return std::move(out_);
  }

 private:
  std::string base_;
  std::string out_;
  Footnotes footnotes_;
  int pre_depth_ = 0;
  int code_depth_ = 0;
  int cell_depth_ = 0;
  int note_depth_ = 0;
  int rewrite_depth_ = 0;
  std::vector<ListContext> lists_;
  std::vector<TableContext> tables_;

  Kind classify(Node node) const {
    if (!node.in_html()) {
      if (node.tag() == Tag::Math) return Kind::Math;
      return rendered_math(node.element()) ? Kind::Skip : Kind::Plain;
    }
    Kind kind = Kind::Plain;
    switch (node.tag()) {
      case Tag::Script: {
        bool display = false;
        return mathjax_script(node.element(), display) ? Kind::Math : Kind::Skip;
      }
      case Tag::Head:
      case Tag::Style:
      case Tag::Template:
      case Tag::Iframe:
        return Kind::Skip;
      default:
        break;
    }
    if (pre_depth_ > 0) return node.tag() == Tag::Br ? Kind::Br : Kind::Plain;
    const bool in_cell = cell_depth_ > 0;
    switch (node.tag()) {
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        kind = in_cell ? Kind::Plain : Kind::Heading;
        break;
      case Tag::Div:
        if (rendered_math(node.element())) return Kind::Skip;
        kind = inline_display(node.element()) ? Kind::Plain : Kind::Block;
        break;
      case Tag::P:
      case Tag::Section:
      case Tag::Header:
      case Tag::Footer:
      case Tag::Figcaption:
      case Tag::Caption:
      case Tag::Dl:
      case Tag::Dd:
      case Tag::Details:
        kind = Kind::Block;
        break;
      case Tag::Dt:
      case Tag::Summary:
        kind = Kind::Term;
        break;
      case Tag::Br:
        kind = Kind::Br;
        break;
      case Tag::Hr:
        kind = in_cell ? Kind::Skip : Kind::Hr;
        break;
      case Tag::B:
      case Tag::Strong:
      case Tag::I:
      case Tag::Em:
      case Tag::S:
      case Tag::Del:
      case Tag::Cite:
        kind = Kind::Emphasis;
        break;
      case Tag::Blockquote:
        kind = in_cell ? Kind::Plain : Kind::Quote;
        break;
      case Tag::Q:
        kind = Kind::InlineQuote;
        break;
      case Tag::Ul:
      case Tag::Ol:
      case Tag::Menu:
      case Tag::Li:
        // In a cell a list is its items, one to a line.
        if (in_cell) {
          kind = Kind::Block;
        } else {
          kind = node.tag() == Tag::Li ? Kind::Item : Kind::List;
        }
        break;
      case Tag::Code:
        kind = Kind::Code;
        break;
      case Tag::Pre:
        kind = in_cell ? Kind::Plain : Kind::Pre;
        break;
      case Tag::A: {
        const Element a = node.element();
        if (!a.attr("href")) break;
        if (footnotes_.calls.count(node) != 0) return Kind::Call;
        if (skip_link(a) || footnote_backlink(a, footnotes_)) return Kind::Skip;
        kind = Kind::Link;
        break;
      }
      case Tag::Img:
        kind = Kind::Image;
        break;
      case Tag::Table:
        kind = Kind::Table;
        break;
      case Tag::Tr:
        kind = data_table() ? Kind::Row : Kind::Plain;
        break;
      case Tag::Td:
      case Tag::Th:
        kind = data_table() ? Kind::Cell : Kind::Block;
        break;
      case Tag::Span:
      case Tag::Unknown:
        if (rendered_math(node.element()) || footnote_backlink(node.element(), footnotes_) ||
            (node.tag() == Tag::Unknown && node.element().tag() == "mjx-math"))
          return Kind::Skip;
        break;
      default:
        break;
    }
    if (!in_cell && kind != Kind::Table && kind != Kind::Row && kind != Kind::Cell &&
        footnotes_.notes.count(node) != 0)
      kind = Kind::Note;
    if (rewrites(kind) && rewrite_depth_ >= kMaxRewriteDepth) return Kind::Plain;
    return kind;
  }

  bool data_table() const { return !tables_.empty() && !tables_.back().layout; }

  void write_atom(Node node, Kind kind) {
    const Element e = node.element();
    if (kind == Kind::Call) {
      out_ += "[^" + footnotes_.calls.at(node) + "]";
      return;
    }
    bool display = false;
    std::string tex;
    if (node.tag() == Tag::Math) {
      tex = mathml_tex(e);
      display = mathml_display(e);
    } else {
      mathjax_script(e, display);
      tex = e.text();
    }
    if (cell_depth_ > 0) display = false;
    const std::string math = dollar_math(tex, display);
    if (math.empty()) return;
    if (display) out_ += "\n\n";
    out_ += math;
    if (display) out_ += "\n\n";
  }

  void enter(Node node, Kind kind) {
    const Element e = node.element();
    if (rewrites(kind)) ++rewrite_depth_;
    switch (kind) {
      case Kind::Heading: {
        out_ += "\n\n";
        const int level = html::heading_level(node.tag());
        if (level >= 3) {
          out_.append(static_cast<std::size_t>(level), '#');
          out_ += ' ';
        }
        break;
      }
      case Kind::Block:
      case Kind::Term:
        out_ += "\n\n";
        break;
      case Kind::Quote:
        out_ += '\n';
        break;
      case Kind::List: {
        bool nested = false;
        for (const ListContext& list : lists_) nested = nested || list.tag != Tag::Menu;
        out_ += nested ? "\n" : "\n\n";
        lists_.push_back({node.tag(), 0});
        break;
      }
      case Kind::Item:
        if (!lists_.empty()) {
          if (!ends_with(out_, '\n')) out_ += '\n';
          ListContext& list = lists_.back();
          ++list.items;
          out_ += list.tag == Tag::Ol ? std::to_string(list.items) + ". " : std::string("* ");
        }
        break;
      case Kind::Note:
        out_ += "\n\n[^" + footnotes_.notes.at(node) + "]: ";
        ++note_depth_;
        break;
      case Kind::Code:
        out_ += '`';
        ++code_depth_;
        break;
      case Kind::Pre:
        out_ += "\n\n```";
        out_ += fence_language(e);
        out_ += '\n';
        ++pre_depth_;
        ++code_depth_;
        break;
      case Kind::Image:
        image(e);
        break;
      case Kind::Table:
        out_ += "\n\n";
        // A table inside a data table's cell cannot be a table of its own.
        tables_.push_back({cell_depth_ > 0 || layout_table(e), {}});
        break;
      case Kind::Row:
        tables_.back().rows.emplace_back();
        break;
      case Kind::Cell:
        ++cell_depth_;
        break;
      default:
        break;
    }
  }

  void exit(Node node, Kind kind, std::size_t start) {
    const Element e = node.element();
    if (rewrites(kind)) --rewrite_depth_;
    switch (kind) {
      case Kind::Heading:
        heading(html::heading_level(node.tag()), start);
        break;
      case Kind::Block:
        out_ += "\n\n";
        break;
      case Kind::Term:
        emphasis(start, "**");
        out_ += "\n\n";
        break;
      case Kind::Br:
        // In code too: a line feed alone there would part a token that a
        // page split with <br> where the redactor reads it whole; the two
        // blanks before it do not show.
        out_ += "  \n";
        break;
      case Kind::Hr:
        out_ += "\n---\n";
        break;
      case Kind::Emphasis:
        emphasis(start, emphasis_marker(node.tag()));
        break;
      case Kind::InlineQuote:
        emphasis(start, "\"");
        break;
      case Kind::Quote:
        prefix_lines(start, "> ", true);
        out_ += "\n\n";
        break;
      case Kind::List:
        lists_.pop_back();
        out_ += "\n\n";
        break;
      case Kind::Item: {
        std::size_t end = start;
        while (end < out_.size() && (out_[end] == '\n' || out_[end] == ' ')) ++end;
        out_.erase(start, end - start);
        const Node parent = node.parent();
        std::string_view indent = "    ";
        if (parent && parent.is_element()) {
          if (parent.tag() == Tag::Ul) indent = "  ";
          if (parent.tag() == Tag::Ol) indent = "   ";
        }
        prefix_lines(start, indent, false);
        break;
      }
      case Kind::Note: {
        --note_depth_;
        std::size_t end = start;
        while (end < out_.size() && (out_[end] == '\n' || out_[end] == ' ')) ++end;
        out_.erase(start, end - start);
        prefix_lines(start, "    ", false);
        out_ += "\n\n";
        break;
      }
      case Kind::Code: {
        // Delimiters longer than any backtick run inside, padded when the
        // content starts or ends with a backtick.
        const std::size_t run = longest_backtick_run(start);
        if (run > 0) {
          const std::string ticks(run + 1, '`');
          const bool pad = out_.size() > start && (out_[start] == '`' || out_.back() == '`');
          std::string opening = ticks;
          if (pad) {
            opening += ' ';
            out_ += ' ';
          }
          out_ += ticks;
          out_.replace(start - 1, 1, opening);
        } else {
          out_ += '`';
        }
        --code_depth_;
        break;
      }
      case Kind::Pre: {
        // A fence longer than any backtick run in the block.
        const std::size_t run = longest_backtick_run(start);
        std::string fence = "```";
        if (run >= 3) {
          fence.assign(run + 1, '`');
          const std::size_t opening = out_.rfind("```", start);
          if (opening != std::string::npos) out_.replace(opening, 3, fence);
        }
        out_ += "\n" + fence + "\n\n";
        --pre_depth_;
        --code_depth_;
        break;
      }
      case Kind::Link: {
        // A script or data link keeps only its text.
        // Blanks around an address are no part of it.
        const std::string_view href = util::trim(attr_or_empty(e, "href"));
        if (!safe_scheme(href)) break;
        // Link text is inline: the line breaks of blocks inside become
        // blanks; a hard line break (<br>) stays, as link text may hold one.
        if (out_.find('\n', start) != std::string::npos) {
          std::string text;
          for (std::size_t i = start; i < out_.size(); ++i) {
            const char c = out_[i];
            if (c == ' ' && out_.compare(i, 3, "  \n") == 0 && i + 3 < out_.size() && out_[i + 3] != '\n' &&
                !text.empty() && text.back() != ' ') {
              text += "  \n";
              i += 2;
              continue;
            }
            const bool space = c == '\n' || c == '\r' || c == ' ';
            if (!space) {
              text += c;
            } else if (!text.empty() && text.back() != ' ') {
              text += ' ';
            }
          }
          while (!text.empty() && text.back() == ' ') text.pop_back();
          out_.resize(start);
          out_ += text;
        }
        out_.insert(start, 1, '[');
        out_ += "](";
        out_ += markdown_target(resolve_url(href, base_));
        out_ += ')';
        break;
      }
      case Kind::Table: {
        TableContext& table = tables_.back();
        if (!table.layout) out_ += gfm_table(table.rows);
        tables_.pop_back();
        out_ += "\n\n";
        break;
      }
      case Kind::Cell: {
        std::string cell = table_cell(std::string_view(out_).substr(start));
        out_.resize(start);
        --cell_depth_;
        auto& rows = tables_.back().rows;
        if (rows.empty()) rows.emplace_back();
        rows.back().push_back(std::move(cell));
        for (int i = 1; i < cell_span(e); ++i) rows.back().emplace_back();
        break;
      }
      default:
        break;
    }
  }

  // Whether the Markdown from `from` would not stay one setext heading:
  // it holds a blank line or starts or ends with a line feed, or it opens
  // with what starts another block (an escaped marker, raw HTML).
  bool setext_breaks(std::size_t from) const {
    const std::string_view content = std::string_view(out_).substr(from);
    const std::string_view body = util::trim(content);
    if (body.empty() || content.find("\n\n") != std::string_view::npos) return true;
    const std::size_t lead = content.find_first_not_of(' ');
    const std::size_t tail = content.find_last_not_of(' ');
    if (content[lead] == '\n' || content[tail] == '\n') return true;
    if (body.front() == '<') return true;
    if (body.front() == '\\' && body.size() > 1 && std::strchr("#>-+=", body[1]) != nullptr) return true;
    std::size_t digits = 0;
    while (digits < body.size() && std::isdigit(static_cast<unsigned char>(body[digits]))) ++digits;
    return digits > 0 && body.size() > digits + 1 && body[digits] == '\\' &&
           (body[digits + 1] == '.' || body[digits + 1] == ')');
  }

  // h1 and h2 underlined when that reads as a heading, else opened with
  // "#"s on one line; h3 to h6 between "#"s, on one line; a heading without
  // text writes nothing.
  void heading(int level, std::size_t start) {
    const std::size_t opened = level >= 3 ? static_cast<std::size_t>(level) + 1 : 0;  // "### "
    std::size_t first = 0;
    std::size_t last = 0;
    if (!visible_span(out_, start, first, last)) {
      out_.resize(start - opened);
      return;
    }
    const std::string hashes(static_cast<std::size_t>(level), '#');
    if (level <= 2 && !setext_breaks(start)) {
      out_ += level == 1 ? "\n==========\n\n" : "\n----------\n\n";
      return;
    }
    if (level >= 3 && out_.find('\n', start) == std::string::npos) {
      out_ += " " + hashes + "\n\n";
      return;
    }
    // Line breaks, with the blanks around them, become one blank.
    std::string line;
    for (std::size_t i = first; i < last; ++i) {
      const char c = out_[i];
      if (c == '\n' || c == '\r') {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += ' ';
        while (i + 1 < last && (out_[i + 1] == ' ' || out_[i + 1] == '\n' || out_[i + 1] == '\r')) ++i;
      } else {
        line += c;
      }
    }
    out_.resize(start - opened);
    out_ += hashes + " " + line;
    if (level >= 3) out_ += " " + hashes;
    out_ += "\n\n";
  }

  std::size_t longest_backtick_run(std::size_t from) const {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < out_.size(); ++i) {
      run = out_[i] == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }

  static std::string_view emphasis_marker(Tag tag) {
    switch (tag) {
      case Tag::B:
      case Tag::Strong:
        return "**";
      case Tag::S:
      case Tag::Del:
        return "~~";
      default:
        return "*";
    }
  }

  // Whether out_[first, last) spans more than one block: a blank line, or a
  // line that opens a list item, a quote or a fence.
  bool spans_blocks(std::size_t first, std::size_t last) const {
    for (std::size_t i = first; i < last; ++i) {
      if (out_[i] != '\n') continue;
      std::size_t j = i + 1;
      while (j < last && out_[j] == ' ') ++j;
      if (j >= last) continue;
      const char c = out_[j];
      if (c == '\n' || c == '>' || c == '|' || out_.compare(j, 3, "```") == 0 ||
          out_.compare(j, 2, "* ") == 0 || out_.compare(j, 2, "[^") == 0 ||
          ordered_marker(out_, j) != std::string_view::npos)
        return true;
    }
    return false;
  }

  // The marker right before the content's first visible character and
  // right after its last; nothing when it has none, or when the content
  // runs over several blocks (the marker could not reach across).
  void emphasis(std::size_t start, std::string_view marker) {
    std::size_t first = 0;
    std::size_t last = 0;
    if (!visible_span(out_, start, first, last) || spans_blocks(first, last)) return;
    out_.insert(last, marker);
    // Right after the same marker closing the element before ("*a*" then
    // "b"), the two join ("*ab*"): "*a**b*" would not read as emphasis.
    std::size_t run = 0;
    while (run < first && out_[first - 1 - run] == marker.front()) ++run;
    const bool escaped = run < first && out_[first - 1 - run] == '\\';
    if (run == marker.size() && !escaped) {
      out_.erase(first - run, run);
      return;
    }
    out_.insert(first, marker);
  }

  // The prefix at the start of the content (when at_start) and after every
  // line feed inside it.
  void prefix_lines(std::size_t start, std::string_view prefix, bool at_start) {
    std::string rewritten;
    if (at_start) rewritten += prefix;
    for (std::size_t i = start; i < out_.size(); ++i) {
      rewritten += out_[i];
      if (out_[i] == '\n') rewritten += prefix;
    }
    out_.resize(start);
    out_ += rewritten;
  }

  // The language word of a code block: a language-x or lang-x class of the
  // pre or its only code element, or a language-x, lang-x or
  // highlight-source-x class of one of the three elements around the pre.
  static std::string fence_language(Element pre) {
    auto language_of = [](Element e) -> std::string {
      const std::string_view classes = attr_or_empty(e, "class");
      for (std::string_view prefix : {std::string_view("language-"), std::string_view("lang-"),
                                      std::string_view("highlight-source-")}) {
        std::size_t at = classes.find(prefix);
        while (at != std::string_view::npos && at > 0 && classes[at - 1] != ' ')
          at = classes.find(prefix, at + 1);
        if (at == std::string_view::npos) continue;
        std::size_t end = at + prefix.size();
        while (end < classes.size() && classes[end] != ' ' && classes[end] != '\t' && classes[end] != '`')
          ++end;
        if (end > at + prefix.size())
          return std::string(classes.substr(at + prefix.size(), end - at - prefix.size()));
      }
      return {};
    };
    std::string language = language_of(pre);
    if (language.empty()) {
      const auto kids = pre.children();
      if (kids.size() == 1 && Node(kids.front()).tag() == Tag::Code) {
        language = language_of(kids.front());
      }
    }
    Element around = pre.parent();
    for (int i = 0; i < 3 && language.empty() && around; ++i, around = around.parent()) {
      language = language_of(around);
    }
    return language;
  }

  void append_attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    for (char c : value) {
      if (c == '&') {
        out_ += "&amp;";
      } else if (c == '"') {
        out_ += "&quot;";
      } else if (c == '<') {
        out_ += "&lt;";
      } else if (c == '>') {
        out_ += "&gt;";
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }

  void image(Element img) {
    if (attr_or_empty(img, "style").find("display: block") != std::string_view::npos) out_ += "\n\n";
    const std::string_view raw_src = image_source(img);
    // A source that could run script is dropped, and an empty one is not
    // taken for the page's own address; the image keeps its alt.
    const std::string src =
        safe_scheme(raw_src) && !util::trim(raw_src).empty() ? resolve_url(raw_src, base_) : std::string();
    if (img.has_attr("height") || img.has_attr("width") || img.has_attr("align")) {
      // Kept as HTML with only the attributes that describe the picture.
      out_ += "<img";
      for (const auto& [name, value] : img.attrs()) {
        if (name == "src") {
          if (!src.empty()) append_attribute(name, src);
        } else if (name == "alt" || name == "title" || name == "width" || name == "height" ||
                   name == "align") {
          append_attribute(name, value);
        }
      }
      if (!img.has_attr("src") && !src.empty()) append_attribute("src", src);
      out_ += '>';
      return;
    }
    // The alt text cannot close the brackets, span lines or open a tag.
    out_ += "![";
    for (char c : attr_or_empty(img, "alt")) {
      if (c == '[' || c == ']' || c == '\\' || c == '<' || c == '>') out_ += '\\';
      out_ += c == '\n' || c == '\r' ? ' ' : c;
    }
    out_ += "](";
    out_ += markdown_target(src);
    if (const auto title = img.attr("title")) {
      out_ += " \"";
      for (char c : *title) {
        if (c == '"' || c == '\\') out_ += '\\';
        out_ += c == '\n' || c == '\r' ? ' ' : c;
      }
      out_ += '"';
    }
    out_ += ')';
  }

  void text(Node node) {
    std::string_view raw = node.text();
    if (pre_depth_ > 0) {
      out_ += raw;
      return;
    }
    const Node parent = node.parent();
    if (parent && parent.is_element() && data_table()) {
      switch (parent.tag()) {
        case Tag::Table:
        case Tag::Tbody:
        case Tag::Thead:
        case Tag::Tfoot:
        case Tag::Tr:
          return;  // only inter-cell white space can sit here
        default:
          break;
      }
    }
    bool only_space = true;
    for (std::size_t pos = 0; pos < raw.size() && only_space;)
      only_space = is_ws(util::decode_utf8(raw, pos));
    if (only_space && (ends_with(out_, ' ') || ends_with(out_, '\n'))) return;
    // Inside a list item or a note a line's content is indented later; a
    // blank more could turn the line into code.
    if ((!lists_.empty() || note_depth_ > 0) && at_line_start(out_)) {
      std::size_t pos = 0;
      while (pos < raw.size()) {
        std::size_t next = pos;
        if (!is_ws(util::decode_utf8(raw, next))) break;
        pos = next;
      }
      raw.remove_prefix(pos);
      if (raw.empty()) return;
    }

    std::string escaped;
    escaped.reserve(raw.size() + 8);
    if (code_depth_ == 0) {
      // At the start of each line the text opens, a character that would
      // start a block (heading, quote, list, setext line) is escaped.
      bool line_start = at_line_start(out_);
      std::size_t pos = 0;
      while (pos < raw.size()) {
        const std::size_t at = pos;
        const char32_t cp = util::decode_utf8(raw, pos);
        if (cp == '\n') {
          line_start = true;
        } else if (line_start && !is_ws(cp)) {
          line_start = false;
          if (raw[at] == '=' || raw[at] == '+' || raw[at] == '-' || raw[at] == '#') {
            escaped += '\\';  // ">" is escaped everywhere
          } else if (const std::size_t marker = ordered_marker(raw, at); marker != std::string_view::npos) {
            escaped.append(raw, at, marker - at);
            escaped += '\\';
            pos = marker;
            continue;
          }
        }
        for (std::size_t i = at; i < pos; ++i) {
          const char c = raw[i];
          // Brackets too, so page text never forms a link or a wikilink;
          // backticks and dollars, so it forms no code span or formula.
          if ((c != '\0' && std::strchr("<>*_~\\[]`$", c) != nullptr) || (c == '&' && entity_follows(raw, i)))
            escaped += '\\';
          escaped += c;
        }
      }
    } else {
      escaped = raw;
    }

    // Runs of two or more white-space characters become one blank; in a
    // table cell every line feed of the page's text is a blank.
    std::string squeezed;
    squeezed.reserve(escaped.size());
    std::size_t pos = 0;
    while (pos < escaped.size()) {
      const std::size_t at = pos;
      if (!is_ws(util::decode_utf8(escaped, pos))) {
        squeezed.append(escaped, at, pos - at);
        continue;
      }
      std::size_t run_end = pos;
      int run = 1;
      while (run_end < escaped.size()) {
        std::size_t next = run_end;
        if (!is_ws(util::decode_utf8(escaped, next))) break;
        run_end = next;
        ++run;
      }
      if (run >= 2 || (cell_depth_ > 0 && (escaped[at] == '\n' || escaped[at] == '\r'))) {
        squeezed += ' ';
      } else {
        squeezed.append(escaped, at, pos - at);
      }
      pos = run_end;
    }
    std::size_t begin = 0;
    std::size_t end = squeezed.size();
    while (begin < end && (squeezed[begin] == '\n' || squeezed[begin] == '\r')) ++begin;
    while (end > begin && (squeezed[end - 1] == '\n' || squeezed[end - 1] == '\r')) --end;
    out_.append(squeezed, begin, end - begin);
  }

  // Whether an "&" at text[at] opens what a Markdown reader takes for a
  // character reference ("&amp;", "&#38;").
  static bool entity_follows(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '#') ++end;
    const std::size_t name = end;
    while (end < text.size() && end - name < 32 && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    return end > name && end < text.size() && text[end] == ';';
  }
};

// Whether the code point before text[end] is not white space.
bool visible_before(const std::string& text, std::size_t end) {
  if (end == 0) return false;
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
  std::size_t pos = start;
  const char32_t cp = util::decode_utf8(text, pos);
  if (pos != end) return true;  // a stray continuation byte: not white space
  return !is_ws(cp);
}

}  // namespace

std::string tidy_markdown(std::string text) {
  // Lines made only of blanks become empty; a single blank after a visible
  // character at a line end goes. Both work line by line.
  std::string lines;
  lines.reserve(text.size());
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    const bool last = line_end == std::string::npos;
    if (last) line_end = text.size();
    std::string_view line(text.data() + line_start, line_end - line_start);
    if (!line.empty() && line.find_first_not_of(' ') == std::string_view::npos) line = {};
    lines += line;
    if (last) break;
    lines += '\n';
    line_start = line_end + 1;
  }
  // Three or more line feeds become two.
  std::string squeezed;
  squeezed.reserve(lines.size());
  std::size_t feeds = 0;
  for (char c : lines) {
    feeds = c == '\n' ? feeds + 1 : 0;
    if (feeds <= 2) squeezed += c;
  }
  // A single blank ending a line after a visible character.
  std::string trimmed;
  trimmed.reserve(squeezed.size());
  for (std::size_t i = 0; i < squeezed.size(); ++i) {
    const char c = squeezed[i];
    const bool line_end = i + 1 == squeezed.size() || squeezed[i + 1] == '\n';
    if (c == ' ' && line_end && visible_before(squeezed, i)) continue;
    trimmed += c;
  }
  // Leading line feeds and trailing white space.
  std::size_t begin = 0;
  while (begin < trimmed.size() && trimmed[begin] == '\n') ++begin;
  return std::string(util::trim_end(std::string_view(trimmed).substr(begin)));
}

std::string convert_html(std::string_view html, std::string_view base_url) {
  return tidy_markdown(Converter(base_url).run(html));
}

std::string html_to_markdown(std::string_view content_html, std::string_view base_url) {
  return finish_markdown(convert_html(content_html, base_url));
}

std::string finish_markdown(std::string_view converted) {
  std::string out;
  out.reserve(converted.size());
  int blank_run = 0;
  std::size_t start = 0;
  while (start < converted.size()) {
    std::size_t end = converted.find('\n', start);
    if (end == std::string::npos) end = converted.size();
    std::string_view line(converted.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = util::trim(line);
    if (trimmed.empty()) {
      if (blank_run == 0) out += '\n';
      ++blank_run;
    } else if (trimmed.starts_with("[]")) {
      blank_run = 0;
    } else {
      out += line;
      out += '\n';
      blank_run = 0;
    }
    start = end + 1;
  }
  std::string result(util::trim(out));
  if (result.size() <= kMarkdownLimit) return result;
  std::size_t cut = kMarkdownLimit;
  const std::size_t feed = result.rfind('\n', kMarkdownLimit - 1);
  if (feed != std::string::npos) {
    cut = feed;
  } else {
    while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
  }
  result.resize(cut);
  result += kTruncationMarker;
  return result;
}

}  // namespace clip
