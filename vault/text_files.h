#pragma once
// Files beside the notes (attachments, scripts, configuration): which of
// them are text, so that keys in them are redacted like keys in notes,
// while binary files are copied and left as they are.
#include <cstddef>
#include <string_view>

namespace vault {

// How much of a file's start is looked at for a NUL byte.
inline constexpr std::size_t kTextProbeBytes = 8192;

// True when the bytes read as text: no NUL byte in their first
// kTextProbeBytes and valid UTF-8 throughout (an empty file is text).
bool is_text(std::string_view bytes);

}  // namespace vault
