/*
 * Converts between byte offsets and LSP positions in a note's text and finds its links, headings,
 * completion site and title line. lines_of splits the text once into lines marked prose or code by
 * tracking front matter and fence state. document_links, link_at, headings, completion_site and
 * title_line each rebuild that split, so fences and front matter are skipped the same way
 * everywhere. On a prose line, links_in_line scans left to right, stepping over code spans before
 * it tries wikilinks and Markdown links. smallest_replacement works alone on two whole texts.
 */
#include "lsp_server/document.h"

#include <algorithm>

#include "notefile/markdown_links.h"

namespace lsp_server {

namespace {

// The byte length of the UTF-8 sequence a lead byte starts (1 for a stray
// byte), and the UTF-16 units it counts for.
std::size_t utf8_length(unsigned char c) {
  // Continuation bytes (0x80 to 0xBF) fall through to 1, so a scan that starts inside a sequence
  // moves a byte at a time to the next lead byte; callers count a 4-byte sequence as 2 UTF-16
  // units and any other as 1.
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// A trailing CR is stripped too, so a CR LF line compares equal to its LF form in fence and
// front-matter checks.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A code fence's opening: a run of three or more backticks or tildes at the
// line's start (after indentation); a backtick fence's info string holds no
// backtick.
struct Fence {
  char mark = 0;
  std::size_t length = 0;
};

std::optional<Fence> fence_opening(std::string_view t) {
  if (t.empty() || (t.front() != '`' && t.front() != '~')) return std::nullopt;
  // find_first_not_of gives npos when the whole line is the mark, and min turns that into the
  // line's size: "````" gives 4.
  const std::size_t n = std::min(t.find_first_not_of(t.front()), t.size());
  // The backtick rule keeps a line such as "``` a`" from opening a fence.
  if (n < 3 || (t.front() == '`' && t.find('`', n) != std::string_view::npos)) return std::nullopt;
  return Fence{t.front(), n};
}

// A closing fence: a run of the same mark at least as long, and nothing after it.
bool closes(const Fence& fence, std::string_view t) {
  // The line is already trimmed, so "```js" inside a ``` fence has n 3 against size 5 and does not
  // close it.
  const std::size_t n = std::min(t.find_first_not_of(fence.mark), t.size());
  return n >= fence.length && n == t.size();
}

// Each line of the text with its start offset, and whether it is prose
// (outside fences and front matter) or code (a fence's lines, its markers
// among them).
struct Line {
  std::size_t begin, end;  // without the line feed
  bool prose;
  bool code;
};

// The loop runs while at <= size, so a text ending in LF gets a final empty line starting at
// text.size(), and empty text gets one empty line.
std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> out;
  std::size_t at = 0;
  std::optional<Fence> fence;
  // Front matter exists only when the very first line is "---".
  bool in_front = text.starts_with("---\n") || text.starts_with("---\r\n");
  bool first = true;
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    const std::string_view t = trim(text.substr(at, lf - at));
    bool prose = false;
    bool code = false;
    if (in_front) {
      // `first` keeps the opening "---" from closing front matter at once; front-matter lines,
      // delimiters included, are neither prose nor code.
      if (!first && (t == "---" || t == "...")) in_front = false;
    } else if (fence) {
      code = true;
      if (closes(*fence, t)) fence.reset();
    } else {
      // An opening line counts as code, so "``` [[d]]" yields no link.
      fence = fence_opening(t);
      code = fence.has_value();
      prose = !code;
    }
    // end stops before the LF but still holds any CR, since trim only changed the copy in t.
    out.push_back({at, lf, prose, code});
    first = false;
    if (lf == text.size()) break;
    at = lf + 1;
  }
  return out;
}

// The end of the code span whose opening backticks start at `at`: after its
// closing run of as many backticks on the line; npos when none closes it.
std::size_t code_span_end(std::string_view text, std::size_t at, std::size_t line_end) {
  auto run = [&](std::size_t from) {
    std::size_t e = from;
    while (e < line_end && text[e] == '`') ++e;
    return e - from;
  };
  // Only a run of exactly n backticks closes: in "``a ` [[b]]``", n is 2, the lone backtick is
  // passed over and the final pair closes the span.
  const std::size_t n = run(at);
  for (std::size_t p = at + n; p < line_end;) {
    if (text[p] != '`') {
      ++p;
      continue;
    }
    const std::size_t m = run(p);
    if (m == n) return p + m;
    p += m;
  }
  return std::string_view::npos;
}

// The wikilink starting at `at` ("[[" there): its end and parts.
std::optional<DocLink> wikilink_at(std::string_view text, std::size_t at, std::size_t line_end) {
  // find searches past the line, so the check below rejects a "]]" on a later line.
  const std::size_t close = text.find("]]", at + 2);
  if (close == std::string_view::npos || close > line_end) return std::nullopt;
  const std::string_view inner = text.substr(at + 2, close - at - 2);
  // Brackets inside reject "[[a[b]]" as a wikilink.
  if (inner.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  const std::size_t bar = inner.find('|');
  // With no bar, substr(0, npos) keeps all of inner; text after a bar is ignored.
  const std::string_view before_bar = inner.substr(0, bar);
  const std::size_t hash = before_bar.find('#');
  const std::string_view target = trim(before_bar.substr(0, hash));
  // "[[]]" is no link, but "[[#Part]]" is one with an empty target and heading "Part".
  if (target.empty() && hash == std::string_view::npos) return std::nullopt;
  DocLink link;
  link.kind = DocLink::Kind::Wiki;
  link.target = std::string(target);
  if (hash != std::string_view::npos) link.heading = std::string(trim(before_bar.substr(hash + 1)));
  link.begin = at;
  link.end = close + 2;
  return link;
}

// The Markdown link whose "](" is at `at`.
std::optional<DocLink> markdown_link_at(std::string_view text, std::size_t open_bracket, std::size_t at,
                                        std::size_t line_end) {
  std::size_t p = at + 2;
  std::string_view dest;
  std::size_t close;
  // An angle-bracket destination may hold spaces; it ends at the first '>' on the line.
  if (p < line_end && text[p] == '<') {
    const std::size_t gt = text.find('>', p);
    if (gt == std::string_view::npos || gt > line_end) return std::nullopt;
    dest = text.substr(p + 1, gt - p - 1);
    close = text.find(')', gt);
  } else {
    std::size_t e = p;
    while (e < line_end && text[e] != ')' && text[e] != ' ') ++e;
    dest = text.substr(p, e - p);
    close = text.find(')', e);
  }
  if (close == std::string_view::npos || close > line_end) return std::nullopt;
  if (dest.empty() || dest.front() == '#' || dest.front() == '/' || notefile::has_uri_scheme(dest))
    return std::nullopt;
  DocLink link;
  link.kind = DocLink::Kind::Markdown;
  const std::size_t hash = dest.find('#');
  link.target = notefile::percent_decode(dest.substr(0, hash));
  if (hash != std::string_view::npos) link.heading = notefile::percent_decode(dest.substr(hash + 1));
  // begin is the '[' or, for an image, the '!' before it.
  link.begin = open_bracket;
  link.end = close + 1;
  return link;
}

void links_in_line(std::string_view text, const Line& line, std::vector<DocLink>& out) {
  std::size_t at = line.begin;
  std::size_t last_open = std::string_view::npos;
  // Every check below reads text[at + 1], so the last byte of a line cannot start anything.
  while (at + 1 < line.end) {
    const char c = text[at];
    if (c == '`') {
      // A code span holds no link; unmatched backticks are text.
      std::size_t run = 1;
      while (at + run < line.end && text[at + run] == '`') ++run;
      const std::size_t end = code_span_end(text, at, line.end);
      // An unmatched run is skipped whole, so its later backticks cannot open a span.
      at = end == std::string_view::npos ? at + run : end;
      continue;
    }
    if (c == '[' && text[at + 1] == '[') {
      // A failed wikilink falls through, so its first '[' is still recorded as a Markdown opening.
      if (auto link = wikilink_at(text, at, line.end)) {
        at = link->end;
        out.push_back(std::move(*link));
        continue;
      }
    }
    // Only the latest '[' is kept: in "[a [b](c)" the link begins at the inner '['.
    if (c == '[') last_open = at;
    if (c == ']' && text[at + 1] == '(' && last_open != std::string_view::npos) {
      std::size_t begin = last_open;
      if (begin > line.begin && text[begin - 1] == '!') --begin;
      if (auto link = markdown_link_at(text, begin, at, line.end)) {
        at = link->end;
        // Cleared so a later "](" on the line cannot reuse a '[' that already opened a link.
        last_open = std::string_view::npos;
        out.push_back(std::move(*link));
        continue;
      }
    }
    ++at;
  }
}

// Bytes from 0x80 up are accepted, so every byte of a non-ASCII letter's UTF-8 sequence counts as
// a tag character.
bool is_tag_char(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '/';
}

}  // namespace

std::size_t offset_of(std::string_view text, Position position) {
  std::size_t at = 0;
  for (int l = 0; l < position.line; ++l) {
    const std::size_t lf = text.find('\n', at);
    // A line past the last one maps to the end of the text.
    if (lf == std::string_view::npos) return text.size();
    at = lf + 1;
  }
  int units = 0;
  // The line ends at its line feed, or at the carriage return before one.
  auto line_end = [&](std::size_t i) {
    // A lone CR is an ordinary character; only CR followed by LF ends the line.
    return text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
  };
  // units may pass the target: in "aé語😀z", character 4 falls inside the emoji's pair, units jump
  // from 3 to 5, and the offset lands at 10, after it.
  while (at < text.size() && !line_end(at) && units < position.character) {
    // min keeps a sequence cut short at the end of the text from stepping past it.
    const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
    units += n == 4 ? 2 : 1;
    at += n;
  }
  return at;
}

Position position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  Position p;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  // i can step past an offset inside a sequence, so that character is counted whole: offset 7 in
  // "aé語😀z" gives character 5.
  for (std::size_t i = line_start; i < offset;) {
    const std::size_t n = utf8_length(static_cast<unsigned char>(text[i]));
    p.character += n == 4 ? 2 : 1;
    i += n;
  }
  return p;
}

Range range_of(std::string_view text, std::size_t begin, std::size_t end) {
  return {position_of(text, begin), position_of(text, end)};
}

std::vector<DocLink> document_links(std::string_view text) {
  std::vector<DocLink> out;
  for (const Line& line : lines_of(text)) {
    if (line.prose) links_in_line(text, line, out);
  }
  return out;
}

std::optional<DocLink> link_at(std::string_view text, std::size_t offset) {
  for (const Line& line : lines_of(text)) {
    // The cursor may sit at the line's end; link ends are exclusive, so an offset just after "]]"
    // finds no link.
    if (offset < line.begin || offset > line.end) continue;
    if (!line.prose) return std::nullopt;
    std::vector<DocLink> found;
    links_in_line(text, line, found);
    for (DocLink& link : found) {
      if (offset >= link.begin && offset < link.end) return std::move(link);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Heading> headings(std::string_view text) {
  std::vector<Heading> out;
  // n counts every line, fences and front matter included, so Heading::line is the editor's line
  // number.
  int n = 0;
  for (const Line& line : lines_of(text)) {
    const std::string_view s = text.substr(line.begin, line.end - line.begin);
    std::size_t hashes = 0;
    while (hashes < s.size() && s[hashes] == '#') ++hashes;
    // The space after the hashes is required, so "#tag" and a bare "#" are not headings.
    if (line.prose && hashes >= 1 && hashes <= 6 && hashes < s.size() && s[hashes] == ' ') {
      std::string_view t = trim(s.substr(hashes + 1));
      while (t.ends_with('#')) t = trim(t.substr(0, t.size() - 1));
      out.push_back({static_cast<int>(hashes), std::string(t), n, line.begin, line.end});
      // The line's bytes still hold a CR on CR LF text, so end is moved back before it.
      out.back().end = line.end > line.begin && text[line.end - 1] == '\r' ? line.end - 1 : line.end;
    }
    ++n;
  }
  return out;
}

std::optional<CompletionSite> completion_site(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  // Example: in "ab\ncd" at offset 5, rfind finds the LF at 2 and the line starts at 3, so before
  // is "cd".
  line_start = (line_start == std::string_view::npos || offset == 0) ? 0 : line_start + 1;
  if (offset > 0 && text[offset - 1] == '\n') line_start = offset;
  const std::string_view before = text.substr(line_start, offset - line_start);
  // Nothing is completed in code: a fence, or a code span the cursor is in.
  for (const Line& line : lines_of(text)) {
    if (offset < line.begin || offset > line.end) continue;
    if (line.code) return std::nullopt;
    // Code spans are walked from the line's start; a cursor before a span's end, inside it or its
    // closing run, gets nothing, while one right after it, as in "`x` #ta", goes on.
    for (std::size_t at = line.begin; at < offset; ++at) {
      if (text[at] != '`') continue;
      const std::size_t end = code_span_end(text, at, line.end);
      if (end == std::string_view::npos) {
        while (at + 1 < line.end && text[at + 1] == '`') ++at;
        continue;
      }
      if (offset < end) return std::nullopt;
      // end - 1 because the loop's ++at steps onto end.
      at = end - 1;
    }
    break;
  }
  // An open wikilink: "[[" with no "]]" after it before the cursor.
  if (const std::size_t open = before.rfind("[["); open != std::string_view::npos) {
    const std::string_view typed = before.substr(open + 2);
    if (typed.find("]]") == std::string_view::npos && typed.find_first_of("[]|") == std::string_view::npos) {
      if (const std::size_t hash = typed.find('#'); hash != std::string_view::npos) {
        // Example: in "😀 [[Café#Ent", "[[" is at byte 5, "#" is 5 bytes into the typed text, and
        // begin is 7 + 5 + 1 = 13, which position_of reports as character 10.
        return CompletionSite{CompletionSite::Kind::WikiHeading, std::string(typed.substr(hash + 1)),
                              std::string(trim(typed.substr(0, hash))), line_start + open + 2 + hash + 1};
      }
      return CompletionSite{CompletionSite::Kind::WikiName, std::string(typed), {}, line_start + open + 2};
    }
  }
  if (const std::size_t open = before.rfind("]("); open != std::string_view::npos) {
    const std::string_view typed = before.substr(open + 2);
    // A typed ')' or space means the destination is finished.
    if (typed.find_first_of(") ") == std::string_view::npos) {
      return CompletionSite{
          CompletionSite::Kind::MarkdownPath, std::string(typed), {}, line_start + open + 2};
    }
  }
  std::size_t start = before.size();
  while (start > 0 && is_tag_char(static_cast<unsigned char>(before[start - 1]))) --start;
  // The '#' must start the line or follow a space, tab or '(': "`x` #ta" offers Tag "ta", "C#x"
  // offers nothing, and a lone "#" offers an empty tag.
  if (start > 0 && before[start - 1] == '#' &&
      (start == 1 || before[start - 2] == ' ' || before[start - 2] == '\t' || before[start - 2] == '(')) {
    return CompletionSite{
        CompletionSite::Kind::Tag, std::string(before.substr(start)), {}, line_start + start};
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> title_line(std::string_view text) {
  const auto lines = lines_of(text);
  for (const Line& line : lines) {
    // Only the lines before the first prose line, front matter among them, are searched for
    // "title:", which must start the line.
    if (line.prose) break;
    const std::string_view s = text.substr(line.begin, line.end - line.begin);
    if (s.starts_with("title:")) return std::pair{line.begin, line.end};
  }
  for (const Heading& h : headings(text)) {
    if (h.level == 1) return std::pair{h.begin, h.end};
  }
  return std::nullopt;
}

Replacement smallest_replacement(std::string_view before, std::string_view after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  // Keep the cut on a character boundary.
  while (prefix > 0 && prefix < before.size() && (static_cast<unsigned char>(before[prefix]) & 0xC0) == 0x80)
    --prefix;
  std::size_t suffix = 0;
  // The suffix is bounded by what follows the prefix, so the two never overlap: "aa" to "aaa"
  // gives prefix 2, suffix 0 and inserts "a" at 2.
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  while (suffix > 0 && (static_cast<unsigned char>(before[before.size() - suffix]) & 0xC0) == 0x80) --suffix;
  return {prefix, before.size() - suffix, std::string(after.substr(prefix, after.size() - suffix - prefix))};
}

}  // namespace lsp_server
