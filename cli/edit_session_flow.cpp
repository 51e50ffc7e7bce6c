/*
 * Runs one edit from start to save. app::begin_edit yields the target and its original text,
 * EditSession::run opens that text in the editor, and app::save_edit writes the result. Each
 * failure becomes a Fail, with exit status 1 or the earlier step's own failure.
 */
#include "cli/edit_session_flow.h"

#include "cli/editor.h"
#include "util/fs.h"

namespace cli {

std::expected<EditedNote, Fail> edit_and_save(const app::Context& context, std::string_view path) {
  auto target = app::begin_edit(context, path);
  if (!target) return std::unexpected(target.error());
  auto session = EditSession::run(target->original, target->file.filename().string());
  if (!session) return std::unexpected(session.error());
  auto saved = app::save_edit(context, *target, session->text());
  if (!saved) {
    using Kind = app::EditRefused::Kind;
    // A blank save keeps nothing: the session's destructor removes its temporary copy on return.
    if (saved.error().kind == Kind::Blank) {
      return std::unexpected(Fail{"the editor saved an empty note — nothing written", 1});
    }
    session->keep();
    const std::string kept = util::display_path(session->file());
    if (saved.error().kind == Kind::Changed) {
      return std::unexpected(
          Fail{target->path +
                   " changed while it was being edited — nothing written; your version is kept at " + kept,
               1});
    }
    return std::unexpected(Fail{saved.error().detail + " — your version is kept at " + kept, 1});
  }
  return EditedNote{std::move(target->path), std::move(*saved)};
}

}  // namespace cli
