/*
 * Pre-scans raw HTML with a simplified model of a parser's open-element stack. Where a start tag
 * would push that stack to max_depth, it escapes the tag's '<' as "&lt;" so the tag reads as text.
 * The model follows implied closings: a p closed by block starts, and li, dt/dd, option, tr and
 * td/th closing their like. End tags pop to the nearest match without crossing a scope boundary.
 * Comments, declarations and raw-text contents are skipped, and open svg and math elements are
 * counted so those rules stay off inside them. Returns nullopt when nothing was escaped.
 */
#include "clip/html_guard.h"

#include <algorithm>
#include <array>
#include <vector>

namespace clip::html {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_void(std::string_view name) {
  return one_of(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                       "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "image"});
}

bool is_raw_text(std::string_view name) {
  return one_of(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// Elements an end tag cannot close past.
bool is_scope_boundary(std::string_view name) {
  return one_of(name, {"html", "table", "td", "th", "caption", "template", "applet", "object", "marquee"});
}

// Start tags that close an open p element.
bool closes_p(std::string_view name) {
  return one_of(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                       "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
                       "h4", "h5", "h6", "header", "hgroup", "hr", "li", "listing", "main", "menu", "nav",
                       "ol", "p", "pre", "section", "summary", "table", "ul", "dd", "dt"});
}

// Whether a start tag `name` closes an open element `held` of its kind.
bool closes_like(std::string_view name, std::string_view held) {
  if (name == "li") return held == "li";
  if (name == "dt" || name == "dd") return held == "dt" || held == "dd";
  if (name == "option") return held == "option";
  if (name == "tr") return held == "tr" || held == "td" || held == "th";
  if (name == "td" || name == "th") return held == "td" || held == "th";
  return false;
}

bool closes_its_like(std::string_view name) {
  return one_of(name, {"li", "dt", "dd", "option", "tr", "td", "th"});
}

// Case-insensitive search starting at from; finds a raw-text element's end, such as "</SCRIPT" for
// script.
std::size_t find_ci(std::string_view text, std::size_t from, std::string_view needle) {
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// The end of a tag starting at `pos` (just after its name): past the '>'
// that is not inside a quoted attribute value.
std::size_t tag_end(std::string_view text, std::size_t pos, bool& self_closing) {
  char quote = 0;
  self_closing = false;
  // A '>' inside quotes, as in title="a>b", does not end the tag.
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      // Only the byte before '>' is checked, so both "<br/>" and "<path d='x'/>" count as
      // self-closing.
      self_closing = pos > 0 && text[pos - 1] == '/';
      return pos + 1;
    }
  }
  // An unterminated tag runs to the end of the input.
  return text.size();
}

}  // namespace

std::optional<std::string> limit_nesting(std::string_view html, std::size_t max_depth) {
  std::vector<std::string> open;
  std::size_t foreign = 0;  // open svg and math elements
  std::vector<std::size_t> escapes;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    const std::size_t lt = pos;
    // A comment is skipped to just past "-->", or to the end when unclosed.
    if (html.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", pos + 4);
      pos = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    // Doctypes, CDATA and processing instructions skip to the next '>'.
    if (pos + 1 < html.size() && (html[pos + 1] == '!' || html[pos + 1] == '?')) {
      const std::size_t end = html.find('>', pos);
      pos = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    const bool closing = pos + 1 < html.size() && html[pos + 1] == '/';
    std::size_t name_start = pos + (closing ? 2 : 1);
    // A '<' not followed by a letter, as in "a < b" or "</3", is text, and scanning resumes after
    // it.
    if (name_start >= html.size() || !is_letter(html[name_start])) {
      pos = name_start;
      continue;
    }
    std::size_t name_end = name_start;
    std::string name;
    while (name_end < html.size() && html[name_end] != '>' && html[name_end] != '/' && html[name_end] != ' ' &&
           html[name_end] != '\t' && html[name_end] != '\n' && html[name_end] != '\r' && html[name_end] != '\f') {
      name += lower(html[name_end++]);
    }
    bool self_closing = false;
    pos = tag_end(html, name_end, self_closing);

    if (closing) {
      // An end tag pops back to its nearest matching open element, lowering foreign for each svg
      // or math popped. The search stops at a scope boundary, and an unmatched end tag changes
      // nothing.
      for (std::size_t i = open.size(); i > 0; --i) {
        if (open[i - 1] == name) {
          for (std::size_t j = i - 1; j < open.size(); ++j) {
            if (open[j] == "svg" || open[j] == "math") --foreign;
          }
          open.resize(i - 1);
          break;
        }
        if (is_scope_boundary(open[i - 1])) break;
      }
      continue;
    }
    // Raw-text contents are jumped to the next "</name", so tags inside a script are not counted;
    // inside svg or math, such names are treated as ordinary elements.
    if (is_raw_text(name) && foreign == 0) {
      const std::size_t end = find_ci(html, pos, "</" + name);
      pos = end == std::string_view::npos ? html.size() : end;
      continue;
    }
    // plaintext turns the rest of the input into text, so the scan stops there.
    if (name == "plaintext" && foreign == 0) break;
    // Void elements, and self-closed elements inside svg or math, never stay open.
    if (is_void(name) || (self_closing && foreign > 0)) continue;
    if (foreign == 0) {
      // A block start closes a p only when that p is the innermost open element.
      if (!open.empty() && open.back() == "p" && closes_p(name)) open.pop_back();
      if (closes_its_like(name)) {
        for (std::size_t i = open.size(); i > 0; --i) {
          const std::string& held = open[i - 1];
          if (closes_like(name, held)) {
            open.resize(i - 1);
            break;
          }
          // The search for a like element stops at a list or select, so an li inside a nested ul
          // does not close the outer li.
          if (is_scope_boundary(held) || held == "ul" || held == "ol" || held == "dl" || held == "select") break;
        }
      }
    }
    // With max_depth 2, "<div><div><div>" has its third '<' escaped. Escaped tags are not pushed,
    // so later tags can open again once the depth falls.
    if (open.size() >= max_depth) {
      escapes.push_back(lt);
      continue;
    }
    if (name == "svg" || name == "math") ++foreign;
    open.push_back(std::move(name));
  }
  if (escapes.empty()) return std::nullopt;
  std::string out;
  // Each escape turns one byte into four, hence three extra bytes per escape.
  out.reserve(html.size() + escapes.size() * 3);
  std::size_t from = 0;
  for (std::size_t at : escapes) {
    out.append(html, from, at - from);
    out += "&lt;";
    // Only the '<' is replaced; the rest of the tag is copied as text.
    from = at + 1;
  }
  out.append(html, from);
  return out;
}

}  // namespace clip::html
