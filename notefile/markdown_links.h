#pragma once
// Markdown links and images in note bodies that may lead to a note or a
// file of the vault: [text](Other/Note%20name.md), ![](att/d.png), [text](id).
#include <string>
#include <string_view>
#include <vector>

namespace notefile {

// The destinations of the relative Markdown links and images of a body,
// outside ``` fences, %-decoded, without their #fragment, trimmed, distinct,
// in order of first appearance. Destinations with a scheme (https:,
// mailto:), absolute paths and bare #fragments are left out.
std::vector<std::string> markdown_link_targets(std::string_view body);

// %XX sequences decoded; anything else kept as it is.
std::string percent_decode(std::string_view text);

// Whether a link destination begins with a URI scheme such as "https:".
bool has_uri_scheme(std::string_view dest);

}  // namespace notefile

namespace notefile {

// The vault-relative paths a link name may mean as a path, most likely
// first: from the linking note's folder, then from the vault root, each as
// written and, when it does not end in ".md", with ".md" added. Paths that
// would leave the vault are left out.
std::vector<std::string> link_path_candidates(std::string_view src_path, std::string_view name);

// Whether a name ends in ".md", in any case.
bool names_markdown_file(std::string_view name);

}  // namespace notefile
