#pragma once
// Shared by the capture and clip verbs: reading a body, and reporting a
// captured note (its path or JSON report, warnings about redactions and
// index trouble).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/fail.h"
#include "vault/capture.h"
#include "vault/redact.h"

namespace cli {

// Standard input when file is absent or "-", else the named file; UTF-8.
std::expected<std::string, Fail> read_body(const std::optional<std::string>& file);
// A captured page, from the file or standard input ("-" or none), decoded to
// UTF-8 by its declared character set (util::decode_page).
std::expected<std::string, Fail> read_page(const std::optional<std::string>& file);

// Prints the report and the warnings of a note captured into the vault at
// `root`.
void report_captured(const std::filesystem::path& root, const vault::Captured& captured, bool json);

// One warning line on standard error when there are hits.
void report_redactions(const std::vector<vault::SecretHit>& hits);

}  // namespace cli
