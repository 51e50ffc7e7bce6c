#pragma once
// Reading an open note's text as an editor sees it: positions (lines and
// UTF-16 code units, LSP's default), the links and headings it holds, and
// what is being typed where completion is asked for.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lsp_server {

struct Position {
  int line = 0;
  int character = 0;  // UTF-16 code units from the line's start
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start, end;
};

// The byte offset of a position (clamped to its line, which ends before its
// CR LF or LF, and to the text; a position inside a surrogate pair lands
// after the character).
std::size_t offset_of(std::string_view text, Position position);
// The position of a byte offset.
Position position_of(std::string_view text, std::size_t offset);
Range range_of(std::string_view text, std::size_t begin, std::size_t end);

struct DocLink {
  enum class Kind { Wiki, Markdown };
  Kind kind = Kind::Wiki;
  std::string target;  // the note named: a wikilink's target, trimmed; a Markdown link's path, %-decoded
  std::string heading;  // after the number sign; empty when none
  std::size_t begin = 0, end = 0;  // the whole link's bytes
};

// The wikilinks and relative Markdown links of a text, outside ``` and ~~~
// fences (closed by a run as long or longer, or never) and code spans, in order. Markdown links with a
// scheme, absolute paths and bare #fragments are left out.
std::vector<DocLink> document_links(std::string_view text);
// The link whose bytes hold the offset.
std::optional<DocLink> link_at(std::string_view text, std::size_t offset);

struct Heading {
  int level = 1;
  std::string text;
  int line = 0;
  std::size_t begin = 0, end = 0;  // the heading line's bytes, without its line end
};
// The ATX headings (`#` to `######`, a space, the text) outside fences and
// front matter, in order.
std::vector<Heading> headings(std::string_view text);

// What is being typed before the cursor when completion is asked; nothing
// in a fence or a code span.
struct CompletionSite {
  enum class Kind { WikiName, WikiHeading, MarkdownPath, Tag };
  Kind kind;
  std::string typed;  // what stands between the opening and the cursor
  std::string note;  // WikiHeading: the note's name before the number sign
  std::size_t begin = 0;  // the byte offset where `typed` starts
};
std::optional<CompletionSite> completion_site(std::string_view text, std::size_t offset);

// The byte span of the note's title line: front matter's `title:` line, else
// the first `# ` heading line; nothing when it has neither.
std::optional<std::pair<std::size_t, std::size_t>> title_line(std::string_view text);

// One edit turning `before` into `after`: the changed middle only.
struct Replacement {
  std::size_t begin = 0, end = 0;  // bytes of `before`
  std::string text;
};
Replacement smallest_replacement(std::string_view before, std::string_view after);

}  // namespace lsp_server
