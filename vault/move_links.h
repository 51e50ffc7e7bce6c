#pragma once
// Links written as paths, followed when a note moves: relative Markdown
// links ([text](../Other/Note%20name.md), ![](att/d.png)) and wikilinks
// naming a path ([[Folder/Note]]).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vault {

struct MovedNote {
  std::string from;  // vault-relative paths
  std::string to;
};

// Whether a link name written as a path may lead to the note at `path`:
// its last part is the note's file name, or that name without ".md". A
// name for which this fails never has `path` among its path candidates.
bool may_name(std::string_view name, std::string_view path);

// The vault-relative path a link written as a path leads to from the note
// at `src`: the first of notefile::link_path_candidates that is the moved
// note's old path or for which `exists` holds; nothing when none is.
std::optional<std::string> path_link_target(std::string_view src, std::string_view name,
                                            const MovedNote& moved,
                                            const std::function<bool(const std::string&)>& exists);

// The text of the note that was at `before` and is now at `after` (the
// same path for a note that stays) with every relative Markdown link that
// led to the moved note, or that the note's own move would break, written
// as the path from the note's new folder. Heading, text and `!` are kept;
// links to nothing are left as they are.
std::string repoint_markdown_links(std::string_view text, std::string_view before, std::string_view after,
                                   const MovedNote& moved,
                                   const std::function<bool(const std::string&)>& exists);

}  // namespace vault
