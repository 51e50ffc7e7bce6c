#include "clip/markdown.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clip/link_target.h"
#include "html/html.h"
#include "html/tree.h"
#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;
using html::Node;
using html::Tag;

// Elements nested deeper than this inside rewriting elements (emphasis,
// links, quotes, list items, table cells) write nothing of their own; it
// bounds the work and the indentation hostile nesting could cause.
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

// The address of a srcset's last candidate (pages list them smallest
// first): an address runs to white space and may hold commas; commas right
// after it, or the first one after its descriptors, end the candidate.
std::string_view last_candidate(std::string_view set) {
  constexpr std::string_view kSpace = " \t\n\r\f";
  std::string_view last;
  std::size_t at = 0;
  while (at < set.size()) {
    at = set.find_first_not_of(" \t\n\r\f,", at);
    if (at == std::string_view::npos) break;
    std::size_t end = std::min(set.find_first_of(kSpace, at), set.size());
    std::string_view url = set.substr(at, end - at);
    const bool ended = url.back() == ',';
    while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    if (!url.empty()) last = url;
    if (!ended) end = std::min(set.find(',', end), set.size());
    at = end + 1;
  }
  return last;
}

// The picture an img shows: its src, unless that is empty or not linkable
// (a data: placeholder of a lazily loaded image); then the address the page's
// script would have put there — data-src and its kin, else the last
// candidate of data-srcset or srcset.
std::string_view image_source(Element img) {
  const std::string_view src = util::trim(attr_or_empty(img, "src"));
  if (!src.empty() && safe_scheme(src)) return attr_or_empty(img, "src");
  for (std::string_view name : {"data-src", "data-lazy-src", "data-original", "data-url"}) {
    const std::string_view lazy = util::trim(attr_or_empty(img, name));
    if (!lazy.empty() && safe_scheme(lazy)) return lazy;
  }
  for (std::string_view name : {"data-srcset", "srcset"}) {
    const std::string_view last = last_candidate(attr_or_empty(img, name));
    if (!last.empty() && safe_scheme(last)) return last;
  }
  return attr_or_empty(img, "src");
}

enum class Kind {
  Plain,  // writes only its content
  Skip,  // writes nothing at all
  Heading,  // h1..h6
  Block,  // p, div, section, header, footer
  Br,
  Hr,
  Emphasis,  // b, strong, i, em, s, del
  Quote,  // blockquote, q, cite
  List,  // ul, ol, menu
  Item,  // li
  Code,  // code outside pre
  Pre,
  Link,  // a with an href
  Image,
  Table,
  Row,
  Cell,
};

bool rewrites(Kind kind) {
  return kind == Kind::Emphasis || kind == Kind::Quote || kind == Kind::Item || kind == Kind::Link ||
         kind == Kind::Cell;
}

struct ListContext {
  Tag tag;  // ul, ol or menu
  int items = 0;
};

struct TableContext {
  bool layout = false;  // holds or sits in another table: cells become blocks
  int rows = 0;
  int cells = 0;  // in the current row
};

class Converter {
 public:
  explicit Converter(std::string_view base_url) : base_(base_url) {}

  std::string run(std::string_view html_text) {
    const html::Document doc = html::Document::parse(html_text);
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
  int pre_depth_ = 0;
  int code_depth_ = 0;
  int rewrite_depth_ = 0;
  std::vector<ListContext> lists_;
  std::vector<TableContext> tables_;

  Kind classify(Node node) const {
    if (!node.in_html()) return Kind::Plain;
    Kind kind = Kind::Plain;
    switch (node.tag()) {
      case Tag::Head:
      case Tag::Script:
      case Tag::Style:
      case Tag::Template:
      case Tag::Iframe:
        return Kind::Skip;
      case Tag::H1:
      case Tag::H2:
      case Tag::H3:
      case Tag::H4:
      case Tag::H5:
      case Tag::H6:
        kind = Kind::Heading;
        break;
      case Tag::P:
      case Tag::Div:
      case Tag::Section:
      case Tag::Header:
      case Tag::Footer:
        kind = Kind::Block;
        break;
      case Tag::Br:
        kind = Kind::Br;
        break;
      case Tag::Hr:
        kind = Kind::Hr;
        break;
      case Tag::B:
      case Tag::Strong:
      case Tag::I:
      case Tag::Em:
      case Tag::S:
      case Tag::Del:
        kind = Kind::Emphasis;
        break;
      case Tag::Blockquote:
      case Tag::Q:
      case Tag::Cite:
        kind = Kind::Quote;
        break;
      case Tag::Ul:
      case Tag::Ol:
      case Tag::Menu:
        kind = Kind::List;
        break;
      case Tag::Li:
        kind = Kind::Item;
        break;
      case Tag::Code:
        kind = pre_depth_ > 0 ? Kind::Plain : Kind::Code;
        break;
      case Tag::Pre:
        kind = Kind::Pre;
        break;
      case Tag::A:
        kind = node.element().attr("href") ? Kind::Link : Kind::Plain;
        break;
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
      default:
        break;
    }
    if (rewrites(kind) && rewrite_depth_ >= kMaxRewriteDepth) return Kind::Plain;
    return kind;
  }

  bool data_table() const { return !tables_.empty() && !tables_.back().layout; }

  // A table inside another, or holding another, is taken for layout.
  bool layout_table(Element table) const { return !tables_.empty() || html::select_first(table, "table"); }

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
      case Kind::Code:
        out_ += '`';
        ++code_depth_;
        break;
      case Kind::Pre:
        out_ += "\n\n```";
        out_ += fence_language(e);
        out_ += '\n';
        ++pre_depth_;
        break;
      case Kind::Image:
        image(e);
        break;
      case Kind::Table:
        out_ += "\n\n";
        tables_.push_back({layout_table(e)});
        break;
      case Kind::Row:
        if (!ends_with(out_, '\n')) out_ += '\n';
        out_ += '|';
        tables_.back().cells = 0;
        break;
      default:
        break;
    }
    if (node.tag() == Tag::Code && node.in_html() && kind != Kind::Code) ++code_depth_;
  }

  void exit(Node node, Kind kind, std::size_t start) {
    const Element e = node.element();
    if (rewrites(kind)) --rewrite_depth_;
    switch (kind) {
      case Kind::Heading: {
        const int level = html::heading_level(node.tag());
        if (level == 1) {
          out_ += "\n==========\n\n";
        } else if (level == 2) {
          out_ += "\n----------\n\n";
        } else {
          out_ += ' ';
          out_.append(static_cast<std::size_t>(level), '#');
          out_ += "\n\n";
        }
        break;
      }
      case Kind::Block:
        out_ += "\n\n";
        break;
      case Kind::Br:
        out_ += "  \n";
        break;
      case Kind::Hr:
        out_ += "\n---\n";
        break;
      case Kind::Emphasis:
        emphasis(start, emphasis_marker(node.tag()));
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
        break;
      }
      case Kind::Link: {
        // A script or data link keeps only its text.
        const std::string_view href = attr_or_empty(e, "href");
        if (!safe_scheme(href)) break;
        out_.insert(start, 1, '[');
        out_ += "](";
        out_ += markdown_target(resolve_url(href, base_));
        out_ += ')';
        break;
      }
      case Kind::Table:
        tables_.pop_back();
        out_ += "\n\n";
        break;
      case Kind::Row: {
        out_ += '\n';
        TableContext& table = tables_.back();
        if (table.rows++ == 0) {
          out_ += '|';
          for (int i = 0; i < table.cells; ++i) out_ += " --- |";
          out_ += '\n';
        }
        break;
      }
      case Kind::Cell:
        cell(start);
        break;
      default:
        break;
    }
    if (node.tag() == Tag::Code && node.in_html() && kind != Kind::Code) --code_depth_;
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

  // The marker right before the content's first visible character and
  // right after its last; nothing when it has none.
  void emphasis(std::size_t start, std::string_view marker) {
    std::size_t first = 0;
    std::size_t last = 0;
    if (!visible_span(out_, start, first, last)) return;
    out_.insert(last, marker);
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

  // A table cell on one line: " content |", pipes escaped.
  void cell(std::size_t start) {
    std::string content;
    for (std::size_t i = start; i < out_.size(); ++i) {
      const char c = out_[i];
      if (c == '\n' || c == '\r') {
        if (!content.empty() && content.back() != ' ') content += ' ';
      } else if (c == '|') {
        content += "\\|";
      } else {
        content += c;
      }
    }
    out_.resize(start);
    out_ += ' ';
    out_ += util::trim(content);
    out_ += " |";
    if (!tables_.empty()) ++tables_.back().cells;
  }

  static std::string fence_language(Element pre) {
    auto language_of = [](Element e) -> std::string {
      const std::string_view classes = attr_or_empty(e, "class");
      for (std::string_view prefix : {std::string_view("language-"), std::string_view("lang-")}) {
        std::size_t at = classes.find(prefix);
        while (at != std::string_view::npos && at > 0 && classes[at - 1] != ' ')
          at = classes.find(prefix, at + 1);
        if (at == std::string_view::npos) continue;
        std::size_t end = at + prefix.size();
        while (end < classes.size() && classes[end] != ' ' && classes[end] != '\t' && classes[end] != '`')
          ++end;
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
      out_ += '>';
      return;
    }
    out_ += "![";
    out_ += attr_or_empty(img, "alt");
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
    const std::string_view raw = node.text();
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

    std::string escaped;
    escaped.reserve(raw.size() + 8);
    if (code_depth_ == 0) {
      std::size_t opener = std::string::npos;  // a line-opening character to escape
      if (at_line_start(out_)) {
        std::size_t pos = 0;
        while (pos < raw.size()) {
          const std::size_t at = pos;
          if (!is_ws(util::decode_utf8(raw, pos))) {
            if (std::strchr("=>+-#", raw[at]) != nullptr) opener = at;
            break;
          }
        }
      }
      for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Brackets too, so page text never forms a link or a wikilink.
        if (c == '<' || c == '>' || c == '*' || c == '_' || c == '~' || c == '\\' || c == '[' || c == ']' ||
            i == opener)
          escaped += '\\';
        escaped += c;
      }
    } else {
      escaped = raw;
    }

    // Runs of two or more white-space characters become one blank.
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
      if (run >= 2) {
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
