// mv: moves or renames a note and rewrites the links that led to it.
#include <cstdio>
#include <string>

#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/json.h"
#include "vault/index.h"
#include "vault/location.h"
#include "vault/move.h"

namespace cli {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& i : items) text += (text.empty() ? "" : ", ") + i;
  return text;
}

}  // namespace

Outcome cmd_mv(const Flags& flags, const app::Context& context) {
  if (flags.positional.size() != 2) {
    return fail(
        "mv takes the note's path and its new path — e.g. `vorna quelm mv Raw/old.md Wiki/Concepts/new.md`",
        2);
  }
  const auto root = context.places.vault_root;
  auto index = vault::Index::open(context.places.index_path);
  if (!index) return fail(index.error());
  auto plan = vault::plan_move(root, *index, flags.positional[0], flags.positional[1]);
  if (!plan) {
    const bool usage = plan.error().kind == vault::MoveError::Kind::NotNotePath;
    return fail(plan.error().display(), usage ? 2 : 1);
  }
  const bool dry = flags.has("dry-run");
  std::vector<std::string> rewritten;
  std::optional<std::string> index_warning;
  if (dry) {
    for (const auto& rw : plan->rewrites) rewritten.push_back(rw.path);
  } else {
    auto done = vault::apply_move(root, *index, *plan);
    if (!done) {
      const auto& f = done.error();
      std::string message = "move stopped: " + f.error.display();
      if (f.target_written) {
        message += " — every note is whole; written so far: " + plan->to +
                   (f.rewritten.empty() ? "" : ", " + joined(f.rewritten)) + "; " + plan->from +
                   " is still in place — fix the cause, then run `vorna quelm reindex`";
      }
      return fail(message, 1);
    }
    rewritten = std::move(done->rewritten);
    if (done->index_error) index_warning = done->index_error->display();
  }
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["from"] = plan->from;
    j["to"] = plan->to;
    j["rewritten"] = rewritten;
    j["dry_run"] = dry;
    j["index_warning"] = index_warning ? util::Json(*index_warning) : util::Json(nullptr);
    out(util::dump(j) + "\n");
  } else {
    std::string text = std::string(dry ? "move" : "moved") + "\t" + plan->from + "\t" + plan->to + "\n";
    for (const auto& p : rewritten) text += std::string(dry ? "rewrite" : "rewrote") + "\t" + p + "\n";
    out(text);
  }
  std::fflush(stdout);
  report_redactions(plan->hits);
  if (index_warning) {
    warn("note moved but the index did not follow (" + *index_warning +
         ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
