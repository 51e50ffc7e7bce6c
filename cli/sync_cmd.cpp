// sync: the vault on many machines, through the user's git.
#include <unistd.h>

#include <climits>
#include <string>

#include "app/sync.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/redacted.h"
#include "render/sync_json.h"
#include "util/json.h"

namespace cli {

namespace {

// The buffer starts zeroed and gethostname may fill one byte less than its size, so the name
// always ends in a zero. A failed call gives an empty name rather than an error.
std::string machine_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string count(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what);
}

// Lists one tab-separated line per action, prefixed "would " in a dry run, then one summary line
// whose parts are joined by " · ".
std::string text_report(const app::SyncResult& r) {
  const std::string would = r.dry_run ? "would " : "";
  std::string text;
  if (r.initialised) text += would + "sync with\t" + field(*r.initialised) + "\n";
  // A dry run that would set up a remote stops after naming it, without the per-file lines or the
  // summary.
  if (r.initialised && r.dry_run) return text;
  for (const auto& f : r.finished) text += would + "finish\t" + f + "\n";
  for (const auto& p : r.committed) text += would + "commit\t" + field(p) + "\n";
  for (const auto& p : r.pulled) text += would + "pull\t" + field(p) + "\n";
  for (const auto& k : r.keys) text += "would stop\t" + field(k.path) + "\tholds a key (" + k.rule + ")\n";
  for (const auto& c : r.conflicts) {
    // An empty copy path prints kept-edit with the note alone; otherwise the conflict copy's path
    // follows the note's.
    text += c.copy.empty() ? "kept-edit\t" + field(c.path) + "\n"
                           : "conflict\t" + field(c.path) + "\t" + field(c.copy) + "\n";
  }
  text += (r.dry_run ? "dry run: would commit " : "committed ") + count(r.committed.size(), "file(s)") +
          " · " + (r.dry_run ? "pull " : "pulled ") + count(r.pulled.size(), "file(s)") + " · " +
          (r.dry_run ? "push " : "pushed ") + count(r.pushed, "commit(s)");
  // The conflict count appears only in a real run.
  if (!r.dry_run) text += " · conflicts " + std::to_string(r.conflicts.size());
  if (r.cloned) text += " · the remote's notes taken into the empty vault";
  if (!r.conflicts.empty()) {
    text +=
        " — both versions kept: each conflict copy sits beside its note, linked from it (`vorna quelm audit` "
        "lists them)";
  }
  if (!r.keys.empty()) text += " — run `vorna quelm audit --fix` first";
  return text + "\n";
}

}  // namespace

Outcome cmd_sync(const Flags& flags, const app::Context& context) {
  if (!flags.positional.empty()) {
    return fail("sync takes no arguments — `vorna quelm sync --init URL` sets up the remote", 2);
  }
  auto result = app::sync_vault(
      context, {.init_url = flags.value("init"), .dry_run = flags.has("dry-run"), .machine = machine_name()},
      {.warn = [](const std::string& w) { warn(w); }, .progress = {}});
  if (!result) return std::unexpected(result.error());
  if (flags.json()) {
    util::Json j = render::sync_json(*result);
    render::redact_strings(j);
    out(util::dump(j) + "\n");
  } else {
    out(text_report(*result));
  }
  // The sync result stands and the verb still succeeds; the warning only points at reindex.
  if (result->index_warning) {
    warn("synced but not indexed (" + *result->index_warning + ") — run `vorna quelm reindex`");
  }
  return {};
}

}  // namespace cli
