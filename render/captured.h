#pragma once
// A captured note as both front ends report it: its JSON, and the warnings
// that go with it (secrets redacted, the index not updated).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "secrets/redact.h"
#include "util/json.h"
#include "vault/capture.h"

namespace render {

// {"path","absolute","redactions":[{"name","placeholder"}],
//  ["redactions_more",] "index_warning"}
[[nodiscard]] util::Json captured_json(const std::filesystem::path& root, const vault::Captured& captured);

// The warning about secrets redacted before writing; none without hits.
[[nodiscard]] std::optional<std::string> redaction_warning(const std::vector<secrets::SecretHit>& hits);

// The warnings of a captured note, in the order they are shown (without
// the program prefix).
[[nodiscard]] std::vector<std::string> captured_warnings(const vault::Captured& captured);

// A warning or failure as one line: the program prefix, then the message
// with secrets replaced and control characters escaped. It can carry user
// text (a file name, an address, an option's value), which must neither
// show a key nor break the line or drive a terminal.
[[nodiscard]] std::string warning_line(std::string_view message);

}  // namespace render
