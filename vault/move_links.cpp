/*
 * Follows links written as paths when a note moves. may_name is a cheap test on a link's last
 * part, path_link_target takes the first path candidate that exists or is the moved note's old
 * path, and repoint_markdown_links uses both inside rewrite_links to recompute each Markdown link
 * from the note's new folder. A note that stays only has its links to the moved note rewritten,
 * while a note that moves has every link that still resolves recomputed.
 */
#include "vault/move_links.h"

#include <filesystem>
#include <vector>

#include "notefile/markdown_links.h"
#include "vault/import_links.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

// A note at the vault root gives "", so the new relative path is taken from the root itself.
std::string_view dir_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Only spaces are escaped, so "Note name.md" becomes "Note%20name.md" and every other character
// passes through.
std::string encode_spaces(std::string_view s) {
  std::string out;
  for (const char c : s) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

}  // namespace

bool may_name(std::string_view name, std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t name_slash = name.rfind('/');
  const std::string_view tail = name_slash == std::string_view::npos ? name : name.substr(name_slash + 1);
  // For path "Raw/Moved.md", the name "Concepts/Moved" has tail "Moved" and file "Moved.md", whose
  // size 8 equals 5 + 3, so it may name the note; "Moved.md" matches by equality.
  return tail == file || (file.size() == tail.size() + 3 && file.starts_with(tail) && file.ends_with(".md"));
}

std::optional<std::string> path_link_target(std::string_view src, std::string_view name,
                                            const MovedNote& moved,
                                            const std::function<bool(const std::string&)>& exists) {
  for (const std::string& c : notefile::link_path_candidates(src, name)) {
    // The old path counts as a hit even though `exists` may no longer hold for it after the files
    // moved.
    if (c == moved.from || exists(c)) return c;
  }
  return std::nullopt;
}

std::string repoint_markdown_links(std::string_view text, std::string_view before, std::string_view after,
                                   const MovedNote& moved,
                                   const std::function<bool(const std::string&)>& exists) {
  return rewrite_links(text, LinkDialect::Markdown, [&](const LinkRef& ref) -> std::optional<std::string> {
    if (ref.kind != LinkRef::Kind::Markdown) return std::nullopt;
    // A note that stays keeps every link but those to the moved note.
    if (before == after && !may_name(ref.target, moved.from)) return std::nullopt;
    const auto hit = path_link_target(before, ref.target, moved, exists);
    // A note that stays keeps links that resolve to any other note; a moving note recomputes every
    // link that resolves, since its folder changed.
    if (!hit || (*hit != moved.from && before == after)) return std::nullopt;
    const std::string dest = *hit == moved.from ? moved.to : *hit;
    std::string rel =
        fs::path(dest).lexically_relative(fs::path(std::string(dir_of(after)))).generic_string();
    // An extension-less link to a note ([text](id)) keeps its form.
    if (!notefile::names_markdown_file(ref.target) && dest.ends_with(".md") && rel.ends_with(".md")) {
      rel.resize(rel.size() - 3);
    }
    // A link whose recomputed path equals its normalized original, as "./f.md" against "f.md", is
    // left as written.
    if (rel == fs::path(ref.target).lexically_normal().generic_string()) return std::nullopt;
    std::string out = ref.embed ? "![" : "[";
    out += ref.alias + "](" + encode_spaces(rel);
    if (!ref.heading.empty()) out += "#" + ref.heading;
    return out + ")";
  });
}

}  // namespace vault
