// doctor: where the vault and index are, and whether they agree.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/fs.h"
#include "util/json.h"
#include "vault/folder.h"
#include "vault/index.h"
#include "vault/index_health.h"
#include "vault/location.h"
#include "vault/notes_parse.h"

namespace cli {

namespace {

bool is_dir(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Outcome cmd_doctor(const Flags& flags) {
  const auto root = vault::vault_root();
  const auto index_file = vault::index_path();

  const std::int64_t on_disk = is_dir(root) ? static_cast<std::int64_t>(vault::note_paths(root).size()) : 0;
  std::int64_t indexed = 0;
  std::optional<std::string> index_error;
  if (auto index = vault::Index::open(index_file)) {
    if (auto n = index->count()) {
      indexed = *n;
      // A damaged index does not agree with the vault whatever it counts.
      if (auto damage = vault::index_damage(index_file, {}); damage && *damage) {
        index_error = "index: damaged (" + **damage + ") — run `vorna quelm reindex --all` to rebuild it";
        indexed = 0;
      }
    } else {
      index_error = n.error().display();
    }
  } else {
    index_error = index.error().display();
  }
  bool scaffolded = true;
  for (const auto folder : vault::kFolders) {
    if (!is_dir(root / std::string(vault::folder_dir(folder)))) {
      scaffolded = false;
      break;
    }
  }
  const std::int64_t drift = on_disk - indexed;

  if (flags.json()) {
    const bool root_exists = is_dir(root);
    util::Json j = util::Json::object();
    j["vault_root"] = util::display_path(root);
    j["vault_root_exists"] = root_exists;
    j["scaffolded"] = root_exists && scaffolded;
    j["index_path"] = util::display_path(index_file);
    j["index_exists"] = is_file(index_file);
    j["notes_on_disk"] = on_disk;
    j["notes_indexed"] = indexed;
    j["drift"] = drift;
    j["index_error"] = index_error ? util::Json(*index_error) : util::Json(nullptr);
    out(util::dump(j) + "\n");
    return {};
  }

  std::string text = "vault root   " + util::display_path(root) + "\n";
  text += "             ";
  if (!is_dir(root)) {
    text += "MISSING";
  } else if (scaffolded) {
    text += "exists, scaffolded";
  } else {
    text += "exists, NOT scaffolded (a write will scaffold it)";
  }
  text += "\n";
  text += "index        " + util::display_path(index_file) + "\n";
  text += "notes        " + std::to_string(on_disk) + " on disk · " + std::to_string(indexed) + " indexed\n";
  if (index_error) text += "index error  " + *index_error + "\n";
  if (drift != 0) {
    text += "drift        " + std::to_string(drift) +
            " — run `vorna quelm reindex --all` to re-derive the index\n";
  }
  out(text);
  return {};
}

}  // namespace cli
