#pragma once
// Keys in file and directory names. No name the program writes holds a key
// or a placeholder, and a path it prints shows a key only as the
// placeholder the redactor puts in its place.
#include <string>
#include <string_view>
#include <vector>

namespace secrets {

// The word that stands where a key stood in a name.
inline constexpr std::string_view kNeutralWord = "redacted";

// True when the text (a file or directory name, or a vault-relative path)
// holds a key the redactor finds, disguised ones included, or a
// placeholder.
bool holds_key(std::string_view name);

// For each name, whether it holds a key: holds_key's answers, for the cost
// of one redaction of all the names together when none holds one (a walk
// over a vault's paths, say), each name alone otherwise.
std::vector<bool> hold_keys(const std::vector<std::string_view>& names);

// The name with every key and every placeholder replaced by the word
// "redacted", so that it can be written; a short extension such as ".md" or
// ".png" is kept. A name that holds no key comes back as it is.
std::string neutral_name(std::string_view name);

// A path, title or link name as it is printed or returned: every key in it
// replaced by its placeholder (the redactor's text). The one form both
// faces show, in text and in JSON.
std::string shown(std::string_view text);

}  // namespace secrets
