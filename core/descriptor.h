#pragma once
// A fleet project's declaration, read from its project.toml, and the
// fleet's home-relative path display.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class Status { Active, Maintained, Paused, Idea, Archived };

// "active", "maintained", ...
std::string_view status_text(Status s);
// Exact, case-sensitive; unknown text gives none.
std::optional<Status> parse_status(std::string_view text);
// "active, maintained, paused, idea, archived"
std::string_view status_roster();

// The project kinds in roster order, and their roster text.
bool is_kind(std::string_view text);
// "engine, library, service, cli, app, site, experiment"
std::string_view kind_roster();

// The keys a [project] table may hold, in the order of the roster
// "name, domain, kind, status, langs, roots, repo, provides, depends_on".
std::string_view allowed_keys_roster();
bool is_allowed_key(std::string_view key);
// The reason a derived or mined key is refused, or none for other keys.
std::optional<std::string_view> never_stored_reason(std::string_view key);

struct Descriptor {
  std::string name;
  std::string domain;
  std::optional<std::string> kind;
  Status status = Status::Active;
  std::vector<std::string> langs;
  std::vector<std::string> roots;  // may start with "~/"
  std::optional<std::string> repo;
  std::vector<std::string> provides;
  std::vector<std::string> depends_on;
};

struct DescriptorError {
  enum class Kind {
    NotToml,
    NoProjectTable,
    MissingKey,
    WrongType,
    UnknownKey,
    NeverStored,
    UnknownDomain,
    UnknownStatus,
    UnknownKind,
    NotPlainName,
    Unreadable,
  };

  Kind kind;
  std::string path;  // the descriptor's path as text
  std::string key;  // MissingKey, WrongType, UnknownKey, NeverStored, NotPlainName
  std::string value;  // UnknownDomain/Status/Kind, NotPlainName
  std::string detail;  // NotToml: reader message; WrongType: expected type;
                       // NeverStored: reason; Unreadable: system error text

  // The one-line message, which begins with (or, for Unreadable, names) the path.
  std::string message() const;
};

template <class T>
using DescriptorResult = std::expected<T, DescriptorError>;

// Reads and parses a project.toml. A missing file gives none; any other read
// failure (a directory, no permission, invalid UTF-8) gives Unreadable.
DescriptorResult<std::optional<Descriptor>> load(const std::filesystem::path& path);

// Parses descriptor text; `path` is used in messages. Reports the first
// problem only: key names (sorted byte order) before any value.
DescriptorResult<Descriptor> parse(std::string_view text, std::string_view path);

// Not empty, not "." or "..", no slash, backslash or white space.
bool is_plain_name(std::string_view name);
// NotPlainName for `key` when `value` is not a plain name.
DescriptorResult<void> check_plain_name(std::string_view value, std::string_view key, std::string_view path);

// A path for display: "~" for the home directory, "~/rest" under it, the
// path itself otherwise (and always when there is no home directory).
std::string collapse_home(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& home);

}  // namespace core
