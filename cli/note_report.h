#pragma once
// Shared by the capture and clip verbs: reading a body, and reporting a
// captured note (its path or JSON report, warnings about redactions and
// index trouble).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/fail.h"
#include "secrets/redact.h"
#include "vault/capture.h"

namespace cli {

// The most a body may hold, and how a refusal names that limit.
struct BodyLimit {
  std::size_t bytes;
  const char* what;
};
// A note's body (standard input or --file): 64 MiB.
inline constexpr BodyLimit kNoteBodyLimit{std::size_t{64} << 20, "the 64 MiB a note may hold"};
// A captured page read with --html-file: 16 MiB (fetched pages stop at 5).
inline constexpr BodyLimit kPageFileLimit{std::size_t{16} << 20, "the 16 MiB a page file may hold"};

// Standard input when file is absent or "-", else the named file; UTF-8,
// refused past the limit.
std::expected<std::string, Fail> read_body(const std::optional<std::string>& file,
                                           const BodyLimit& limit = kNoteBodyLimit);
// A captured page, from the file or standard input ("-" or none), decoded to
// UTF-8 by its declared character set (util::decode_page); refused past
// kPageFileLimit.
std::expected<std::string, Fail> read_page(const std::optional<std::string>& file);

// Prints the report and the warnings of a note captured into the vault at
// `root`.
void report_captured(const std::filesystem::path& root, const vault::Captured& captured, bool json);

// One warning line on standard error when there are hits.
void report_redactions(const std::vector<secrets::SecretHit>& hits);

}  // namespace cli
