#pragma once
// Link and image targets as a note may hold them: resolved against the
// page's address, limited to safe schemes, and written so that the
// Markdown around them cannot be broken out of.
#include <optional>
#include <string>
#include <string_view>

namespace clip {

// The target resolved against base (an absolute http or https address);
// unchanged when base is not one or the target is absolute already.
std::string resolve_url(std::string_view target, std::string_view base);

// Whether the target's scheme may be linked from a note: http, https,
// mailto, or none (a relative target).
bool safe_scheme(std::string_view target);

// Percent-decoded as UTF-8 for reading, unless that would give invalid
// UTF-8 or a control character; then parentheses, blanks, angle brackets
// and controls are percent-encoded, so "](...)" cannot be closed early.
std::string markdown_target(std::string_view target);

}  // namespace clip
