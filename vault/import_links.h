#pragma once
// The links of notes written by other tools: which way a tool writes its
// wikilinks, finding the links in a body, and rewriting some of them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vault {

// How a tool writes links. Obsidian: [[target#heading|alias]]; Dendron:
// [[alias|target#heading]] with dotted hierarchy names; Markdown (Foam,
// zk): relative [text](path.md) links, wikilinks read as Obsidian does.
enum class LinkDialect { Obsidian, Dendron, Markdown };

std::optional<LinkDialect> parse_link_dialect(std::string_view text);
std::string_view dialect_name(LinkDialect dialect);

// The dialect told by a tool's configuration at the top of a note tree
// (`dendron.yml`, also one level up, `.obsidian/`, `.foam/`, `.zk/`) or,
// failing those, by Dendron's dotted hierarchy file names, and what told
// it; Obsidian and the empty text when nothing does.
std::pair<LinkDialect, std::string> detect_link_dialect(const std::filesystem::path& tree);

// One link found in a body.
struct LinkRef {
  enum class Kind { Wiki, Markdown } kind = Kind::Wiki;
  bool embed = false;  // written with a leading `!`
  std::string target;  // Wiki: the note or file name meant; Markdown: the path, %-decoded
  std::string heading;  // Wiki: after `#`; Markdown: the fragment
  std::string alias;  // Wiki: the label shown; Markdown: the link text
  std::string written;  // the whole link as written
};

// Calls `edit` for every wikilink and relative Markdown link outside ```
// fences (Markdown links with a scheme, `#` fragments only or absolute
// paths are left out) and replaces each link for which it returns a text.
std::string rewrite_links(std::string_view body, LinkDialect dialect,
                          const std::function<std::optional<std::string>(const LinkRef&)>& edit);

// A wikilink in this vault's form: [[target#heading|alias]], `!` in front
// for an embed.
std::string vault_wikilink(const LinkRef& ref, std::string_view target);

}  // namespace vault
