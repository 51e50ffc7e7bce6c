/*
 * Moves a note by resolving its source with address_note, planning the move with vault::plan_move
 * and, unless it is a dry run, applying that plan with vault::apply_move.
 */
#include "app/move.h"

#include "app/note_address.h"
#include "store/binding.h"
#include "store/index.h"
#include "vault/move.h"

namespace app {

namespace {

// Joins items with ", " in order: {"a","b"} gives "a, b", and an empty vector gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& i : items) text += (text.empty() ? "" : ", ") + i;
  return text;
}

}  // namespace

Expected<MoveResult> move_note(const Context& context, const MoveRequest& request) {
  const auto& root = context.places.vault_root;
  auto index = store::open_for_vault(context.places.index_path, root);
  if (!index) return failure(index.error());
  auto from = address_note(context, request.from);
  if (!from) return std::unexpected(from.error());
  auto plan = vault::plan_move(root, *index, from->path, vault_relative(context, request.to));
  if (!plan) {
    const auto kind = plan.error().kind;
    // Only these two plan errors are usage failures (code 2); any other planning error is code 1.
    const bool usage =
        kind == vault::MoveError::Kind::NotNotePath || kind == vault::MoveError::Kind::KeyInName;
    return failure(plan.error().display(), usage ? 2 : 1);
  }
  MoveResult result{
      .from = plan->from, .to = plan->to, .rewritten = {}, .hits = plan->hits, .index_warning = {}};
  if (request.dry_run) {
    for (const auto& rw : plan->rewrites) result.rewritten.push_back(rw.path);
    return result;
  }
  auto done = vault::apply_move(root, *index, *plan);
  if (!done) {
    const auto& f = done.error();
    std::string message = "move stopped: " + f.error.display();
    // Once the target is written, the message lists every file now in place and says to run a
    // reindex.
    if (f.target_written) {
      message += " — every note is whole; written so far: " + plan->to +
                 (f.rewritten.empty() ? "" : ", " + joined(f.rewritten)) + "; " + plan->from +
                 " is still in place — fix the cause, then run `vorna quelm reindex`";
    }
    return failure(message, 1);
  }
  result.rewritten = std::move(done->rewritten);
  // The move stands; an index that did not follow it is only a warning.
  if (done->index_error) result.index_warning = done->index_error->display();
  return result;
}

}  // namespace app
