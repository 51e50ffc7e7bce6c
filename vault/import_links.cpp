/*
 * Reads and rewrites the links in note bodies and guesses which tool's link dialect a source tree
 * uses. rewrite_links walks the body line by line, copies fenced code unchanged, and recognizes
 * wikilinks (split by wiki_parts for the dialect) and relative Markdown links. It hands each one
 * as a LinkRef to the caller's edit, whose result replaces the link text; returning nothing leaves
 * the link as written. vault_wikilink formats a replacement. detect_link_dialect checks marker
 * files in a fixed order before falling back on file-name counts.
 */
#include "vault/import_links.h"

#include <sys/stat.h>

#include <cctype>
#include <string>

#include "notefile/markdown_links.h"
#include "util/unicode.h"
#include "util/walk.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

// lstat does not follow a symlink, so a link counts even when its target is missing.
bool entry_exists(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

// The parts of a wikilink's inside, read in the dialect.
LinkRef wiki_parts(std::string_view inner, LinkDialect dialect) {
  LinkRef ref;
  std::string_view target = inner;
  const auto bar = inner.find('|');
  if (bar != std::string_view::npos) {
    // Dendron writes the alias before the bar ([[Alias|target]]); the other dialects write
    // [[target|Alias]].
    if (dialect == LinkDialect::Dendron) {
      ref.alias = inner.substr(0, bar);
      target = inner.substr(bar + 1);
    } else {
      target = inner.substr(0, bar);
      ref.alias = inner.substr(bar + 1);
    }
  }
  // The heading is split after the alias is removed, so a `#` inside an alias stays part of the
  // alias.
  if (const auto hash = target.find('#'); hash != std::string_view::npos) {
    ref.heading = target.substr(hash + 1);
    target = target.substr(0, hash);
  }
  target = util::trim(target);
  if (target.starts_with("dendron://")) {
    target.remove_prefix(10);
    const auto slash = target.find('/');
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
  }
  ref.target = std::string(target);
  return ref;
}

}  // namespace

std::optional<LinkDialect> parse_link_dialect(std::string_view text) {
  // Trimmed and compared case-insensitively, so " Obsidian" is accepted.
  const std::string t = util::ascii_lower(util::trim(text));
  if (t == "obsidian") return LinkDialect::Obsidian;
  if (t == "dendron") return LinkDialect::Dendron;
  if (t == "markdown") return LinkDialect::Markdown;
  return std::nullopt;
}

std::string_view dialect_name(LinkDialect dialect) {
  switch (dialect) {
    case LinkDialect::Obsidian:
      return "obsidian";
    case LinkDialect::Dendron:
      return "dendron";
    case LinkDialect::Markdown:
      return "markdown";
  }
  // Reached only for a value outside the enumerators.
  return "obsidian";
}

namespace {

// Dendron names its notes by dotted hierarchy (projects.alpha.md beside
// root.md): at least three Markdown files at the top of the tree, most of
// them with a dot in their stem. The reason, or the empty text.
std::string dotted_hierarchy(const fs::path& tree) {
  std::size_t markdown = 0, dotted = 0;
  util::list_dir(tree, /*follow_links=*/false, [&](const util::DirEntry& e) {
    const std::string_view name = e.name;
    // Hidden files and directories are skipped. Only regular-looking ".md" names with a stem
    // count.
    if (e.is_dir || name.starts_with('.') || name.size() <= 3 || !name.ends_with(".md")) return;
    ++markdown;
    if (name.substr(0, name.size() - 3).find('.') != std::string_view::npos) ++dotted;
  });
  // Example: 3 dotted out of 5 gives 6 > 5 and is detected; 3 out of 6 gives 6 <= 6 and is not.
  if (dotted < 3 || dotted * 2 <= markdown) return {};
  return "dotted file names (" + std::to_string(dotted) + " of " + std::to_string(markdown) + ")";
}

}  // namespace

std::pair<LinkDialect, std::string> detect_link_dialect(const fs::path& tree) {
  // The order decides ties: Dendron markers win over .obsidian, and that wins over the Foam and zk
  // markers.
  if (entry_exists(tree / "dendron.yml")) return {LinkDialect::Dendron, "dendron.yml"};
  if (entry_exists(tree / "dendron.code-workspace")) return {LinkDialect::Dendron, "dendron.code-workspace"};
  // A Dendron vault is often one folder of a workspace holding dendron.yml.
  if (entry_exists(tree / ".." / "dendron.yml")) return {LinkDialect::Dendron, "../dendron.yml"};
  if (entry_exists(tree / ".obsidian")) return {LinkDialect::Obsidian, ".obsidian/"};
  if (entry_exists(tree / ".foam")) return {LinkDialect::Markdown, ".foam/"};
  if (entry_exists(tree / ".zk")) return {LinkDialect::Markdown, ".zk/"};
  if (std::string why = dotted_hierarchy(tree); !why.empty()) return {LinkDialect::Dendron, std::move(why)};
  // The default carries an empty reason.
  return {LinkDialect::Obsidian, ""};
}

std::string vault_wikilink(const LinkRef& ref, std::string_view target) {
  std::string out = ref.embed ? "![[" : "[[";
  out += target;
  // Heading before alias, in this vault's order whatever the source dialect.
  if (!ref.heading.empty()) out += "#" + ref.heading;
  if (!ref.alias.empty()) out += "|" + ref.alias;
  out += "]]";
  return out;
}

std::string rewrite_links(std::string_view body, LinkDialect dialect,
                          const std::function<std::optional<std::string>(const LinkRef&)>& edit) {
  std::string out;
  out.reserve(body.size() + 64);
  bool in_fence = false;
  std::size_t start = 0;
  // The `<=` handles the piece after the last line feed. `last` stops an extra line feed being
  // added, so the body's trailing newline is kept exactly.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    // A fence line flips the state and is itself copied, so both the opening and the closing fence
    // pass through unchanged.
    if (util::trim_start(line).starts_with("```")) in_fence = !in_fence;
    if (in_fence || util::trim_start(line).starts_with("```")) {
      out += line;
      if (!last) out += '\n';
      continue;
    }
    std::size_t i = 0;
    while (i < line.size()) {
      // `!` counts only when directly followed by `[`. Otherwise open equals i, and line[open] is
      // always in range.
      const bool bang = line[i] == '!' && i + 1 < line.size() && line[i + 1] == '[';
      const std::size_t open = bang ? i + 1 : i;
      if (line[open] != '[') {
        out += line[i++];
        continue;
      }
      // A wikilink: [[inner]] without brackets inside.
      if (open + 1 < line.size() && line[open + 1] == '[') {
        const auto close = line.find("]]", open + 2);
        const std::string_view inner =
            close == std::string_view::npos ? std::string_view() : line.substr(open + 2, close - open - 2);
        // A rejected wikilink (unclosed, empty or holding brackets) falls through to the Markdown
        // check at the same position.
        if (close != std::string_view::npos && !inner.empty() &&
            inner.find_first_of("[]") == std::string_view::npos) {
          LinkRef ref = wiki_parts(inner, dialect);
          ref.kind = LinkRef::Kind::Wiki;
          ref.embed = bang;
          ref.written = std::string(line.substr(i, close + 2 - i));
          // edit is never called with an empty target.
          if (auto replaced = ref.target.empty() ? std::nullopt : edit(ref)) {
            out += *replaced;
          } else {
            out += ref.written;
          }
          i = close + 2;
          continue;
        }
      }
      // A Markdown link: [text](dest) with dest not holding spaces or
      // parentheses, or <dest>.
      const auto text_end = line.find("](", open + 1);
      if (text_end != std::string_view::npos &&
          line.substr(open + 1, text_end - open - 1).find_first_of("[]") == std::string_view::npos) {
        std::size_t d = text_end + 2;
        std::string_view dest;
        std::size_t after = std::string_view::npos;
        // The angle form counts only when ">)" follows directly.
        if (d < line.size() && line[d] == '<') {
          const auto gt = line.find('>', d);
          if (gt != std::string_view::npos && gt + 1 < line.size() && line[gt + 1] == ')') {
            dest = line.substr(d + 1, gt - d - 1);
            after = gt + 2;
          }
        } else {
          std::size_t e = d;
          while (e < line.size() && line[e] != ')' && line[e] != ' ' && line[e] != '(') ++e;
          std::size_t close = e;
          if (close < line.size() && line[close] == ' ') close = line.find(')', close);  // a "title"
          if (close != std::string_view::npos && close < line.size() && line[close] == ')') {
            dest = line.substr(d, e - d);
            after = close + 1;
          }
        }
        // Links with a URI scheme, in-page anchors and absolute paths are left as written.
        if (after != std::string_view::npos && !dest.empty() && !notefile::has_uri_scheme(dest) &&
            !dest.starts_with("#") && !dest.starts_with("/")) {
          LinkRef ref;
          ref.kind = LinkRef::Kind::Markdown;
          ref.embed = bang;
          std::string_view path = dest;
          if (const auto hash = path.find('#'); hash != std::string_view::npos) {
            ref.heading = std::string(path.substr(hash + 1));
            path = path.substr(0, hash);
          }
          // Example: "My%20Note.md" becomes the target "My Note.md", while `written` keeps the raw
          // text.
          ref.target = notefile::percent_decode(path);
          ref.alias = std::string(line.substr(open + 1, text_end - open - 1));
          ref.written = std::string(line.substr(i, after - i));
          if (auto replaced = ref.target.empty() ? std::nullopt : edit(ref)) {
            out += *replaced;
          } else {
            out += ref.written;
          }
          i = after;
          continue;
        }
      }
      // Not a link: copies one character. For a `!`, the next pass starts again at the `[`.
      out += line[i++];
    }
    if (!last) out += '\n';
  }
  return out;
}

}  // namespace vault
