#include "html/html_guard.h"

#include <algorithm>
#include <array>
#include <vector>

namespace html {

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
  return one_of(name, {"address", "article", "aside",    "blockquote", "center", "details", "dialog", "dir",
                       "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",   "h1",
                       "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup", "hr",
                       "li",      "listing", "main",     "menu",       "nav",    "ol",      "p",      "pre",
                       "section", "summary", "table",    "ul",         "dd",     "dt"});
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

std::size_t find_ci(std::string_view text, std::size_t from, std::string_view needle) {
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                        needle.end(), [](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// The end of a tag starting at `pos` (just after its name): past the '>'
// that is not inside a quoted attribute value.
std::size_t tag_end(std::string_view text, std::size_t pos, bool& self_closing) {
  char quote = 0;
  self_closing = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      self_closing = pos > 0 && text[pos - 1] == '/';
      return pos + 1;
    }
  }
  return text.size();
}

}  // namespace

namespace {

bool is_formatting(std::string_view name) {
  return one_of(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                       "tt", "u"});
}

// Start tags before which the parser re-creates stale formatting elements.
bool reconstructs(std::string_view name) {
  return !closes_p(name) &&
         !one_of(name, {"table",    "form",     "plaintext", "html",     "body",     "head",
                        "frameset", "base",     "basefont",  "bgsound",  "link",     "meta",
                        "script",   "style",    "title",     "template", "noframes", "caption",
                        "col",      "colgroup", "tbody",     "td",       "tfoot",    "th",
                        "thead",    "tr",       "frame",     "iframe",   "noembed",  "textarea"});
}

bool is_marker(std::string_view name) {
  return one_of(name, {"td", "th", "caption", "applet", "object", "marquee", "template"});
}

// The model of open elements and of the parser's list of active formatting
// elements, with the edits that keep the real parse within bounds.
class Scanner {
 public:
  Scanner(std::string_view html, std::size_t max_depth) : html_(html), max_depth_(max_depth) {}

  std::optional<std::string> run();

 private:
  struct Open {
    std::string name;
    std::ptrdiff_t formatting;  // index into active_, or -1
  };
  struct Active {
    std::string name;
    std::size_t bytes;  // length of the start tag, copied with each clone
    bool marker;
    bool removed;
  };
  struct Edit {
    std::size_t at;
    std::string insert;
    std::size_t skip;  // bytes of the input replaced
  };

  // Formatting elements the parser would re-create (clones with the same
  // attributes) before new content; past this budget the guard closes them
  // explicitly instead, since hostile markup can make the clones quadratic.
  static constexpr std::size_t kMaxClones = 10000;
  static constexpr std::size_t kMaxCloneBytes = 8u << 20;

  std::string_view html_;
  std::size_t max_depth_;
  std::vector<Open> open_;
  std::vector<Active> active_;
  std::vector<std::size_t> stale_;  // active_ entries not open, in list order
  std::size_t foreign_ = 0;  // open svg and math elements
  std::size_t clones_ = 0;
  std::size_t clone_bytes_ = 0;
  // Past the clone budget, every formatting element is ended explicitly as
  // soon as something else closes it, which drops it from the parser's list.
  bool forgetting_ = false;
  std::size_t edit_at_ = 0;  // where such end tags go for the current tag
  std::vector<Edit> edits_;

  void pop_to(std::size_t size) {
    while (open_.size() > size) {
      Open& top = open_.back();
      if (top.name == "svg" || top.name == "math") --foreign_;
      const auto index = static_cast<std::size_t>(top.formatting);
      if (top.formatting >= 0 && index < active_.size() && !active_[index].removed) {
        if (forgetting_) {
          if (edits_.empty() || edits_.back().at != edit_at_ || edits_.back().skip != 0) {
            edits_.push_back({edit_at_, "", 0});
          }
          edits_.back().insert += "</" + active_[index].name + ">";
          active_[index].removed = true;
        } else {
          stale_.push_back(index);
        }
      }
      if (is_marker(top.name)) clear_to_marker();
      open_.pop_back();
    }
    std::sort(stale_.begin(), stale_.end());
  }

  void clear_to_marker() {
    std::size_t marker = active_.size();
    while (marker > 0 && !active_[marker - 1].marker) --marker;
    if (marker > 0) --marker;  // the marker itself goes too
    stale_.erase(
        std::remove_if(stale_.begin(), stale_.end(), [marker](std::size_t i) { return i >= marker; }),
        stale_.end());
    active_.resize(marker);
  }

  void forget(std::size_t index) {
    active_[index].removed = true;
    const auto it = std::find(stale_.begin(), stale_.end(), index);
    if (it != stale_.end()) stale_.erase(it);
  }

  // New content: the parser re-creates every stale formatting element.
  void content() {
    if (stale_.empty()) return;
    for (std::size_t index : stale_) {
      clone_bytes_ += active_[index].bytes;
      open_.push_back({active_[index].name, static_cast<std::ptrdiff_t>(index)});
    }
    clones_ += stale_.size();
    stale_.clear();
    if (clones_ > kMaxClones || clone_bytes_ > kMaxCloneBytes) forgetting_ = true;
  }

  void end_tag(const std::string& name) {
    if (is_formatting(name)) {
      for (std::size_t i = active_.size(); i > 0; --i) {
        const Active& entry = active_[i - 1];
        if (entry.marker) break;
        if (!entry.removed && entry.name == name) {
          forget(i - 1);
          break;
        }
      }
    }
    for (std::size_t i = open_.size(); i > 0; --i) {
      if (open_[i - 1].name == name) {
        pop_to(i - 1);
        return;
      }
      if (is_scope_boundary(open_[i - 1].name)) return;
    }
  }

  void start_tag(std::string name, std::size_t lt, std::size_t length, bool self_closing) {
    if (is_void(name) || (self_closing && foreign_ > 0)) return;
    if (foreign_ == 0) {
      if (!open_.empty() && open_.back().name == "p" && closes_p(name)) pop_to(open_.size() - 1);
      if (closes_its_like(name)) {
        for (std::size_t i = open_.size(); i > 0; --i) {
          const std::string& held = open_[i - 1].name;
          if (closes_like(name, held)) {
            pop_to(i - 1);
            break;
          }
          if (is_scope_boundary(held) || held == "ul" || held == "ol" || held == "dl" || held == "select")
            break;
        }
      }
    }
    if (open_.size() >= max_depth_) {
      edits_.push_back({lt, "&lt;", 1});
      return;
    }
    if (name == "svg" || name == "math") ++foreign_;
    std::ptrdiff_t formatting = -1;
    if (foreign_ == 0 && is_formatting(name)) {
      formatting = static_cast<std::ptrdiff_t>(active_.size());
      active_.push_back({name, length, false, false});
    } else if (foreign_ == 0 && is_marker(name)) {
      active_.push_back({name, 0, true, false});
    }
    open_.push_back({std::move(name), formatting});
  }
};

std::optional<std::string> Scanner::run() {
  std::size_t pos = 0;
  std::size_t text_from = 0;  // where text after the last markup starts
  while ((pos = html_.find('<', pos)) != std::string_view::npos) {
    const std::size_t lt = pos;
    if (html_.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = html_.find("-->", pos + 4);
      if (lt > text_from) content();
      pos = text_from = end == std::string_view::npos ? html_.size() : end + 3;
      continue;
    }
    if (pos + 1 < html_.size() && (html_[pos + 1] == '!' || html_[pos + 1] == '?')) {
      const std::size_t end = html_.find('>', pos);
      if (lt > text_from) content();
      pos = text_from = end == std::string_view::npos ? html_.size() : end + 1;
      continue;
    }
    const bool closing = pos + 1 < html_.size() && html_[pos + 1] == '/';
    const std::size_t name_start = pos + (closing ? 2 : 1);
    if (name_start >= html_.size() || !is_letter(html_[name_start])) {
      pos = name_start;  // a "<" that opens no tag is text
      continue;
    }
    if (lt > text_from) content();
    std::size_t name_end = name_start;
    std::string name;
    while (name_end < html_.size() && html_[name_end] != '>' && html_[name_end] != '/' &&
           html_[name_end] != ' ' && html_[name_end] != '\t' && html_[name_end] != '\n' &&
           html_[name_end] != '\r' && html_[name_end] != '\f') {
      name += lower(html_[name_end++]);
    }
    bool self_closing = false;
    pos = text_from = tag_end(html_, name_end, self_closing);
    edit_at_ = closing ? pos : lt;
    if (closing) {
      end_tag(name);
      continue;
    }
    if (reconstructs(name)) content();
    if (is_raw_text(name) && foreign_ == 0) {
      const std::size_t end = find_ci(html_, pos, "</" + name);
      pos = text_from = end == std::string_view::npos ? html_.size() : end;
      continue;
    }
    if (name == "plaintext" && foreign_ == 0) break;
    start_tag(std::move(name), lt, pos - lt, self_closing);
  }
  if (edits_.empty()) return std::nullopt;
  std::string out;
  out.reserve(html_.size() + edits_.size() * 4);
  std::size_t from = 0;
  for (const Edit& edit : edits_) {
    out.append(html_, from, edit.at - from);
    out += edit.insert;
    from = edit.at + edit.skip;
  }
  out.append(html_, from);
  return out;
}

}  // namespace

std::optional<std::string> limit_nesting(std::string_view html, std::size_t max_depth) {
  return Scanner(html, max_depth).run();
}

}  // namespace html
