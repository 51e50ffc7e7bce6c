/*
 * Reads a fleet project's project.toml into a Descriptor and checks it. parse rejects bad TOML and
 * requires a [project] table. It then checks every key against the allowed list, naming a reason
 * for derived or mined keys. Last it reads the fields in a fixed order with the typed readers,
 * stopping at the first problem. Each problem becomes one DescriptorError whose message() renders
 * a single line. load adds file reading and treats a missing file as no descriptor. The roster
 * strings are separate literals from the lookup tables and must be kept in step with them.
 */
#include "core/descriptor.h"

#include <array>
#include <cerrno>
#include <utility>

#include <toml++/toml.h>

#include "core/descriptor_fields.h"
#include "core/domains.h"
#include "core/paths.h"
#include "util/fs.h"
#include "util/unicode.h"

namespace core {

namespace {

// The order here matches the text of status_roster.
constexpr std::array<std::pair<Status, std::string_view>, 5> kStatuses{{
    {Status::Active, "active"},
    {Status::Maintained, "maintained"},
    {Status::Paused, "paused"},
    {Status::Idea, "idea"},
    {Status::Archived, "archived"},
}};

constexpr std::array<std::string_view, 7> kKinds{"engine", "library", "service",   "cli",
                                                 "app",    "site",    "experiment"};

constexpr std::array<std::string_view, 9> kAllowedKeys{"name",  "domain", "kind",     "status",    "langs",
                                                       "roots", "repo",   "provides", "depends_on"};

constexpr std::string_view kColourReason =
    "it is DERIVED from `domain` via vorna's domain legend (`vorna fleet domains`)";
constexpr std::string_view kSummaryReason =
    "the summary is MINED prose and lives in overview.md; project.toml is declared-only";
constexpr std::string_view kActivityReason =
    "mined activity is not declared structure \u2014 it belongs to the miner's log";
constexpr std::string_view kConsumedByReason =
    "it is DERIVED by inverting depends_on across the fleet index (two stored directions drift)";

// Several spellings share one reason, so each maps to the same message tail.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNeverStored{{
    {"color", kColourReason},
    {"colour", kColourReason},
    {"summary", kSummaryReason},
    {"one_liner", kSummaryReason},
    {"description", kSummaryReason},
    {"activity", kActivityReason},
    {"updated_at", kActivityReason},
    {"last_commit", kActivityReason},
    {"consumed_by", kConsumedByReason},
}};

// key, value and detail start empty; each caller fills the ones its kind uses.
DescriptorError make_error(DescriptorError::Kind kind, std::string_view path) {
  return DescriptorError{kind, std::string(path), {}, {}, {}};
}

std::string to_string(std::string_view s) { return std::string(s); }

}  // namespace

std::string_view status_text(Status s) {
  for (const auto& [status, text] : kStatuses) {
    if (status == s) return text;
  }
  // Reached only for a Status value outside the table.
  return "active";
}

std::optional<Status> parse_status(std::string_view text) {
  for (const auto& [status, name] : kStatuses) {
    if (name == text) return status;
  }
  return std::nullopt;
}

// Hand-kept to match kStatuses; changing one needs the other changed too.
std::string_view status_roster() { return "active, maintained, paused, idea, archived"; }

bool is_kind(std::string_view text) {
  for (std::string_view k : kKinds) {
    if (k == text) return true;
  }
  return false;
}

std::string_view kind_roster() { return "engine, library, service, cli, app, site, experiment"; }

std::string_view allowed_keys_roster() {
  return "name, domain, kind, status, langs, roots, repo, provides, depends_on";
}

bool is_allowed_key(std::string_view key) {
  for (std::string_view k : kAllowedKeys) {
    if (k == key) return true;
  }
  return false;
}

std::optional<std::string_view> never_stored_reason(std::string_view key) {
  for (const auto& [k, reason] : kNeverStored) {
    if (k == key) return reason;
  }
  return std::nullopt;
}

// Every message starts with the path except Unreadable, which puts "cannot read" first.
std::string DescriptorError::message() const {
  using K = Kind;
  switch (kind) {
    case K::NotToml:
      return path + ": not valid TOML \u2014 " + detail;
    case K::NoProjectTable:
      return path + ": missing the [project] table";
    case K::MissingKey:
      return path + ": missing required key '" + key + "'";
    case K::WrongType:
      return path + ": '" + key + "' must be " + detail;
    case K::UnknownKey:
      return path + ": unknown key '" + key + "' \u2014 allowed: " + to_string(allowed_keys_roster());
    case K::NeverStored:
      return path + ": '" + key + "' is never stored here \u2014 " + detail;
    case K::UnknownDomain:
      return path + ": unknown domain '" + value + "' \u2014 one of: " + roster();
    case K::UnknownStatus:
      return path + ": unknown status '" + value + "' \u2014 one of: " + to_string(status_roster());
    case K::UnknownKind:
      return path + ": unknown kind '" + value + "' \u2014 one of: " + to_string(kind_roster());
    case K::NotPlainName:
      return path + ": '" + key + "' must be a plain project name, got '" + value + "'";
    case K::Unreadable:
      return "cannot read " + path + ": " + detail;
  }
  // A Kind value outside the enumerators yields the bare path.
  return path;
}

// ---- key readers -------------------------------------------------------

DescriptorResult<std::optional<std::string>> opt_str(const toml::table& t, std::string_view key,
                                                     std::string_view path) {
  // A missing key is a success holding none. A whitespace-only string comes back present but
  // empty, and callers treat that as absent.
  const toml::node* node = t.get(key);
  if (node == nullptr) return std::optional<std::string>{};
  if (const auto* s = node->as_string()) {
    return std::optional<std::string>{std::string(util::trim(s->get()))};
  }
  DescriptorError e = make_error(DescriptorError::Kind::WrongType, path);
  e.key = key;
  e.detail = "a string";
  return std::unexpected(std::move(e));
}

DescriptorResult<std::string> req_str(const toml::table& t, std::string_view key, std::string_view path) {
  auto v = opt_str(t, key, path);
  if (!v) return std::unexpected(std::move(v.error()));
  // Missing and blank are both MissingKey (e.g. name = ''), while a wrong type passes through as
  // WrongType.
  if (!*v || (*v)->empty()) {
    DescriptorError e = make_error(DescriptorError::Kind::MissingKey, path);
    e.key = key;
    return std::unexpected(std::move(e));
  }
  return std::move(**v);
}

DescriptorResult<std::vector<std::string>> str_list(const toml::table& t, std::string_view key,
                                                    std::string_view path) {
  std::vector<std::string> out;
  const toml::node* node = t.get(key);
  if (node == nullptr) return out;
  const toml::array* arr = node->as_array();
  // Both a non-array value and any non-string element (e.g. roots = ['a', 1]) give WrongType, and
  // entries gathered before the bad one are discarded.
  bool ok = arr != nullptr;
  if (ok) {
    for (const toml::node& el : *arr) {
      const auto* s = el.as_string();
      if (s == nullptr) {
        ok = false;
        break;
      }
      const std::string_view trimmed = util::trim(s->get());
      // Blank entries are dropped: [" rust ", "", "go"] becomes ["rust", "go"].
      if (!trimmed.empty()) out.emplace_back(trimmed);
    }
  }
  if (!ok) {
    DescriptorError e = make_error(DescriptorError::Kind::WrongType, path);
    e.key = key;
    e.detail = "an array of strings";
    return std::unexpected(std::move(e));
  }
  return out;
}

// ---- names -------------------------------------------------------------

bool is_plain_name(std::string_view name) {
  // Only exact "." and ".." are refused, so "..a" passes.
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    // Code points are decoded so that non-ASCII spaces such as U+00A0 or U+3000 are caught, not
    // only ASCII blanks.
    const char32_t cp = util::decode_utf8(name, pos);
    if (cp == U'/' || cp == U'\\' || util::is_white_space(cp)) return false;
  }
  return true;
}

DescriptorResult<void> check_plain_name(std::string_view value, std::string_view key, std::string_view path) {
  if (is_plain_name(value)) return {};
  DescriptorError e = make_error(DescriptorError::Kind::NotPlainName, path);
  e.key = key;
  e.value = value;
  return std::unexpected(std::move(e));
}

// ---- parsing -----------------------------------------------------------

namespace {

std::string toml_error_text(const toml::parse_error& err) {
  std::string out(err.description());
  const auto& where = err.source().begin;
  // The position is appended only when the reader supplied a positive line.
  if (where.line > 0) {
    out += " at line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
  }
  // Keep the message on one line.
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

DescriptorResult<void> check_keys(const toml::table& project, std::string_view path) {
  // toml::table keeps its keys ordered by byte value.
  for (const auto& [k, v] : project) {
    const std::string_view key = k.str();
    if (is_allowed_key(key)) continue;
    DescriptorError e = make_error(DescriptorError::Kind::UnknownKey, path);
    e.key = key;
    // A key with a known reason is reported as NeverStored with that reason; any other unknown key
    // stays UnknownKey.
    if (auto reason = never_stored_reason(key)) {
      e.kind = DescriptorError::Kind::NeverStored;
      e.detail = *reason;
    }
    return std::unexpected(std::move(e));
  }
  return {};
}

DescriptorError value_error(DescriptorError::Kind kind, std::string_view path, std::string value) {
  DescriptorError e = make_error(kind, path);
  e.value = std::move(value);
  return e;
}

}  // namespace

DescriptorResult<Descriptor> parse(std::string_view text, std::string_view path) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& err) {
    DescriptorError e = make_error(DescriptorError::Kind::NotToml, path);
    e.detail = toml_error_text(err);
    return std::unexpected(std::move(e));
  }
  // This is null when there is no project key, when it is not a table (project = 3), and for an
  // array of tables ([[project]]).
  const toml::table* project = doc["project"].as_table();
  if (project == nullptr) return std::unexpected(make_error(DescriptorError::Kind::NoProjectTable, path));
  // Keys are all checked before any value, so `name = 3` with an unknown `zzz` reports zzz.
  if (auto ok = check_keys(*project, path); !ok) return std::unexpected(std::move(ok.error()));

  Descriptor d;
  auto name = req_str(*project, "name", path);
  if (!name) return std::unexpected(std::move(name.error()));
  // The name is trimmed before this check, so "  vorna  " passes as "vorna".
  if (auto ok = check_plain_name(*name, "name", path); !ok) return std::unexpected(std::move(ok.error()));
  d.name = std::move(*name);

  auto domain = req_str(*project, "domain", path);
  if (!domain) return std::unexpected(std::move(domain.error()));
  // A domain with no spec is refused and echoed back in the message.
  if (!spec(*domain)) {
    return std::unexpected(value_error(DescriptorError::Kind::UnknownDomain, path, std::move(*domain)));
  }
  d.domain = std::move(*domain);

  auto kind = opt_str(*project, "kind", path);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // A blank kind leaves d.kind unset, just as a missing one does.
  if (*kind && !(*kind)->empty()) {
    if (!is_kind(**kind)) {
      return std::unexpected(value_error(DescriptorError::Kind::UnknownKind, path, std::move(**kind)));
    }
    d.kind = std::move(**kind);
  }

  auto status = opt_str(*project, "status", path);
  if (!status) return std::unexpected(std::move(status.error()));
  // A blank or missing status keeps the default Active.
  if (*status && !(*status)->empty()) {
    auto parsed = parse_status(**status);
    if (!parsed) {
      return std::unexpected(value_error(DescriptorError::Kind::UnknownStatus, path, std::move(**status)));
    }
    d.status = *parsed;
  }

  auto langs = str_list(*project, "langs", path);
  if (!langs) return std::unexpected(std::move(langs.error()));
  d.langs = std::move(*langs);
  auto roots = str_list(*project, "roots", path);
  if (!roots) return std::unexpected(std::move(roots.error()));
  d.roots = std::move(*roots);

  auto repo = opt_str(*project, "repo", path);
  if (!repo) return std::unexpected(std::move(repo.error()));
  if (*repo && !(*repo)->empty()) d.repo = std::move(**repo);

  auto provides = str_list(*project, "provides", path);
  if (!provides) return std::unexpected(std::move(provides.error()));
  d.provides = std::move(*provides);
  auto depends_on = str_list(*project, "depends_on", path);
  if (!depends_on) return std::unexpected(std::move(depends_on.error()));
  // Every dependency must be a plain name; the first offender is reported, e.g. 'b c' before 'd
  // e'.
  for (const std::string& dep : *depends_on) {
    if (auto ok = check_plain_name(dep, "depends_on", path); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  d.depends_on = std::move(*depends_on);
  return d;
}

DescriptorResult<std::optional<Descriptor>> load(const std::filesystem::path& path) {
  const std::string shown = util::display_path(path);
  auto text = util::read_regular_file_text(path);
  if (!text) {
    // A missing file is recognised by matching the reader's error text against ENOENT's system
    // text; any other failure text becomes Unreadable.
    if (text.error() == util::system_error_text(ENOENT)) return std::optional<Descriptor>{};
    DescriptorError e = make_error(DescriptorError::Kind::Unreadable, shown);
    e.detail = std::move(text.error());
    return std::unexpected(std::move(e));
  }
  auto d = parse(*text, shown);
  if (!d) return std::unexpected(std::move(d.error()));
  return std::optional<Descriptor>{std::move(*d)};
}

// ---- display -----------------------------------------------------------

std::string collapse_home(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& home) {
  // The path is shown as is when there is no home, an empty home, or (when relative_under gives
  // none) a path outside home; an empty rest is home itself.
  if (!home || home->empty()) return util::display_path(path);
  auto rest = relative_under(path, *home);
  if (!rest) return util::display_path(path);
  if (rest->empty()) return "~";
  // Invalid UTF-8 is repaired (a 0xFF byte becomes U+FFFD) and backslashes become slashes, so
  // "/Users/me/a\\b" shows as "~/a/b".
  std::string out = "~/" + util::to_valid_utf8(*rest);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace core
