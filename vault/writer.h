#pragma once
// The note writer: redacts and composes a note, picks a free file name,
// writes it atomically; and the vault scaffold with its rulebook. Every
// file is written through the `disk::Disk` given (the real disk unless a
// test puts another in its place).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "notefile/error.h"
#include "notefile/folder.h"
#include "notefile/note_format.h"
#include "secrets/redact.h"

namespace vault {

struct ComposedNote {
  std::string text;  // the whole note file
  std::string title;  // the title after redaction
  std::vector<secrets::SecretHit> hits;  // title, then each extra value, then body
};

struct WriteOutcome {
  std::string path;  // vault-relative, forward slashes
  std::vector<secrets::SecretHit> hits;
};

// The note text for the folder: type, title, the extra fields (except
// `type` and `title`), `ingested` unless given; every value and the body
// redacted by one SecretRedactor.
ComposedNote compose_for_write(notefile::Folder folder, std::string_view title, const notefile::Fields& extra,
                               std::string_view body);

// Composes and writes a note: under a fresh name made from the redacted
// title's slug, or replacing the vault-relative path `overwrite`.
[[nodiscard]] notefile::Result<WriteOutcome> write_note(const std::filesystem::path& root,
                                                        notefile::Folder folder, std::string_view title,
                                                        const notefile::Fields& extra, std::string_view body,
                                                        std::optional<std::string_view> overwrite,
                                                        disk::Disk& disk = disk::real());

// The first free vault-relative path "dir/slug.md", "dir/slug-2.md", ...
std::string available_path(const std::filesystem::path& root, notefile::Folder folder, std::string_view slug);

// Writes the contents to ".{name}.tmp-{pid}" beside the target, flushes it
// to disk, renames it over the target and flushes the directory.
[[nodiscard]] notefile::Result<void> write_atomic(const std::filesystem::path& target,
                                                  std::string_view contents, disk::Disk& disk = disk::real());

// Writes a new note under the first free name for the slug in the folder and
// returns its vault-relative path. The name is claimed without replacing
// anything, so concurrent writers of the same title each get their own file.
[[nodiscard]] notefile::Result<std::string> write_new(const std::filesystem::path& root,
                                                      notefile::Folder folder, std::string_view slug,
                                                      std::string_view contents,
                                                      disk::Disk& disk = disk::real());

// Creates the folder directories and `Tools`, and writes `VAULT.md` when
// nothing stands at that name.
[[nodiscard]] notefile::Result<void> ensure_scaffold(const std::filesystem::path& root,
                                                     disk::Disk& disk = disk::real());

// The text written to `VAULT.md`.
std::string_view rulebook();

}  // namespace vault
