#pragma once
// Finding the note files of a vault and turning one note file into the row,
// links and body text the index stores for it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notefile {

namespace fs = std::filesystem;

// One note as the index knows it.
struct Note {
  std::string path;  // vault-relative, forward slashes
  std::string folder;  // the folder's type word
  std::string title;
  std::string note_type;
  std::string source_url;
  std::string tags;
  std::string status;
  double credibility = 0;
  std::string frontmatter_json;
  double mtime = 0;
  std::int64_t size = 0;
  double created_at = 0;
};

// One outgoing link of a note (stored with the note's path as its source).
struct Link {
  std::string dst_name;
  std::string dst_path;  // empty until resolved, or when nothing answers
  std::string kind;  // "links_to" or "supersedes"
  std::string source;  // "librarian" or "human"
  // The link key of dst_name when the parser made it (not stored).
  std::optional<std::string> dst_key;
};

struct ParsedNote {
  Note note;
  std::vector<Link> links;
  std::string body;
};

// A file's modification time (seconds since the epoch, 0 when unavailable or
// before the epoch) and size, from one metadata call that follows links.
struct FileStat {
  double mtime = 0;
  std::int64_t size = 0;
};
std::optional<FileStat> stat_file(const fs::path& path);

// Appends the vault-relative paths of the note files found below `dir` (a
// directory inside `root`). Hidden entries are skipped, links to
// directories are not entered; unreadable entries are skipped silently. A
// file whose path holds a key is no note: the index never stores a key as a
// path or title, and `audit` names such files (`--fix` renames them).
void collect_markdown(const fs::path& root, const fs::path& dir, std::vector<std::string>& out);

// The same walk, handing each note's path to `visit` instead of keeping it
// (the path lives during the call). With `with_stats`, each file's metadata
// is read while its directory is open, as stat_file would read the file at
// root joined with its relative path (following links); none when that
// read fails.
void for_each_markdown(const fs::path& root, const fs::path& dir, bool with_stats,
                       const std::function<void(std::string_view, std::optional<FileStat>)>& visit);

// All note files of the vault, sorted by byte order.
std::vector<std::string> note_paths(const fs::path& root);

// Parses one note file; nothing when it is outside the folders, cannot be
// read as UTF-8 text or its path has no file stem.
std::optional<ParsedNote> parse_note_file(const fs::path& full_path, std::string_view rel_path);

// A floating-point number written in the usual decimal or exponent form,
// or an infinity or NaN spelling, with nothing around it.
std::optional<double> parse_float(std::string_view text);

}  // namespace notefile
