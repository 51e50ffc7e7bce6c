#pragma once
// Tags written in a note's body (#tag) and how a tag named in a filter
// matches the tags of a note.
#include <string>
#include <string_view>
#include <vector>

namespace notefile {

// The distinct #tags of a Markdown body, without the sign, in order of first
// appearance. A tag is a number sign at the start of a line or after white
// space, followed by letters, numbers, `_`, `-`, `/` and `.`; a `.`, `/`
// or `-` at its end is punctuation, not part of it. It holds at least one
// letter, so `#123` (an issue number) is no tag. Not tags: headings
// (`# Title`: the sign is followed by a space), a sign inside a word or a
// URL (`page#section`), anything inside code spans and fenced code blocks.
std::vector<std::string> inline_tags(std::string_view body);

// A tag as a filter names it: trimmed, leading number signs dropped.
std::string tag_name(std::string_view given);

// Whether the tag `wanted` names `tag`: the same tag (after dropping a
// leading number sign from `tag`), or one nested below it with `/`
// (`project` names `project/alpha`). Case counts.
bool tag_names(std::string_view wanted, std::string_view tag);

}  // namespace notefile
