// The tools that change notes in place: edit, move and delete.
#include <array>

#include "app/move.h"
#include "app/note_edit.h"
#include "app/remove.h"
#include "mcp_server/binding.h"
#include "render/captured.h"
#include "secrets/names.h"

namespace mcp_server {

namespace {

// The first mode is the default: choice() returns it when mode is absent, and the input schema
// names the same default.
constexpr std::array<std::string_view, 4> kModes = {"append", "prepend", "replace", "section"};

// Maps a mode word that choice() has already checked; anything else falls to append.
app::BodyChange body_change(std::string_view mode) {
  if (mode == "prepend") return app::BodyChange::prepend;
  if (mode == "replace") return app::BodyChange::replace;
  if (mode == "section") return app::BodyChange::section;
  return app::BodyChange::append;
}

// Header fields to set (a string) or remove (null).
Arg<std::vector<notefile::FieldChange>> field_changes(const Arguments& a) {
  // A null value removes the field and a string sets it. Any other value refuses the whole call
  // before the note is touched, so no field change is half applied.
  const Json& v = a.raw("fields");
  std::vector<notefile::FieldChange> out;
  if (v.is_null()) return out;
  if (!v.is_object())
    return std::unexpected(BadArgument{"argument `fields` must be an object of field: value"});
  for (const auto& [key, value] : v.items()) {
    if (value.is_null()) {
      out.emplace_back(key, std::nullopt);
    } else if (value.is_string()) {
      out.emplace_back(key, value.get<std::string>());
    } else {
      return std::unexpected(
          BadArgument{"argument `fields`: the value of " + key + " must be a string, or null to remove it"});
    }
  }
  return out;
}

// Adds at most two warnings: the redaction notice when render gives one for these hits, and the
// index's failure. The change itself still counts as done, with the warning attached.
void warn_of(Answer& answer, const std::vector<secrets::SecretHit>& hits,
             const std::optional<std::string>& index_warning) {
  if (auto w = render::redaction_warning(hits)) answer.warnings.push_back(std::move(*w));
  if (index_warning) answer.warnings.push_back("the index did not follow (" + *index_warning + ")");
}

// Each path goes through secrets::shown, as the single paths in every answer here do.
Json strings_json(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const auto& p : paths) list.push_back(secrets::shown(p));
  return list;
}

// Each schema and call is a captureless lambda, so it converts to the plain function pointer
// Binding holds. edit is marked not idempotent because append or prepend twice adds the text
// twice; move and delete are marked idempotent.
const Binding kChangeBindings[] = {
    {.name = "edit",
     .title = "Edit a note",
     .description =
         "Change one note in place without rewriting it whole: mode append (the default) or prepend adds "
         "text at the end or start of the body, replace puts text in place of the body (the header "
         "stays), section replaces what stands under heading (up to the next heading of its level). "
         "fields sets header fields (a string) or removes them (null). Pass the digest `read` returned "
         "so that an edit of a note changed since is refused. Secrets are redacted before writing; the "
         "note is re-indexed.",
     .hints = {.read_only = false, .destructive = true, .idempotent = false, .open_world = false},
     .input =
         [] {
           // The enum is built from kModes, so the schema and choice() accept the same words.
           Json modes = Json::array();
           for (const auto m : kModes) modes.push_back(std::string(m));
           return object_schema(
               Json{{"path", str_schema("vault-relative path of the note")},
                    {"mode", Json{{"type", "string"},
                                  {"enum", std::move(modes)},
                                  {"default", "append"},
                                  {"description", "what text does to the body"}}},
                    {"text", str_schema("the Markdown added, the new body or the section's new content")},
                    {"heading", str_schema("with mode section: the heading's text, optionally with its #s "
                                           "to name its level")},
                    {"fields", Json{{"type", "object"},
                                    {"additionalProperties", nullable("string")},
                                    {"description", "header fields to set (a string) or remove (null)"}}},
                    {"digest", str_schema("the note's digest as `read` gave it; refused when the note "
                                          "changed since")},
                    {"dry_run", with_default(Json{{"type", "boolean"},
                                                  {"description",
                                                   "return the new "
                                                   "text, write nothing"}},
                                             false)}},
               {"path"});
         },
     .output =
         [] {
           // path, changed, digest and redactions are always set by the call; composed appears
           // only when the edit returned one.
           return output_schema(
               Json{{"path", str_schema("vault-relative path of the note")},
                    {"changed",
                     Json{{"type", "boolean"}, {"description", "false: the text came out as it was"}}},
                    {"digest", str_schema("the note's digest now, for the next edit")},
                    {"redactions", Json{{"type", "integer"}, {"description", "secrets replaced"}}},
                    {"composed", str_schema("with dry_run: the note as it would be written")}},
               {"path", "changed", "digest"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       // only() runs first, so an unknown name is reported before any value is read. Each TRY_ARG
       // returns the first bad argument as the model's error.
       TRY_OK(a.only({"path", "mode", "text", "heading", "fields", "digest", "dry_run"}));
       TRY_ARG(path, a.string("path", true));
       TRY_ARG(mode, a.choice("mode", kModes));
       TRY_ARG(text, a.string("text", false));
       TRY_ARG(heading, a.string("heading", false));
       TRY_ARG(fields, field_changes(a));
       TRY_ARG(digest, a.string("digest", false));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       // An explicit mode without text is refused even when fields are given, because the mode
       // would do nothing; running before the next check makes such a call name the mode.
       if (!text && !a.raw("mode").is_null())
         return std::unexpected(BadArgument{"argument `text` is required with mode " + mode});
       // With neither text nor fields, e.g. path alone, nothing would change.
       if (!text && fields.empty())
         return std::unexpected(
             BadArgument{"argument `text` or `fields` is required: there is nothing to change"});
       // Section mode needs a non-empty heading to find what it replaces.
       if (mode == "section" && (!heading || heading->empty()))
         return std::unexpected(BadArgument{"argument `heading` is required with mode section"});
       // A heading with any other mode, including the default append, is refused rather than
       // ignored; an empty heading counts as given here.
       if (heading && mode != "section")
         return std::unexpected(BadArgument{"argument `heading` is read only with mode section"});
       // Without text the body is left alone (BodyChange::none), and mode, which can only be the
       // default append here, has no effect; only the fields change.
       auto edited =
           app::edit_note(served.context, {.path = *path,
                                           .change = text ? body_change(mode) : app::BodyChange::none,
                                           .text = text.value_or(""),
                                           .heading = heading.value_or(""),
                                           .fields = std::move(fields),
                                           .expected_digest = digest,
                                           .dry_run = dry_run});
       // The operation's failure is returned inside Ran as the tool's error, not as a BadArgument
       // for the model to correct.
       if (!edited) return Ran(std::unexpected(edited.error()));
       Json out = Json::object();
       out["path"] = secrets::shown(edited->path);
       out["changed"] = edited->changed;
       out["digest"] = edited->digest;
       // The number of secrets redacted before writing.
       out["redactions"] = edited->hits.size();
       if (edited->composed) out["composed"] = *edited->composed;
       Answer answer{std::move(out), {}};
       warn_of(answer, edited->hits, edited->index_warning);
       return Ran(std::move(answer));
     }},
    {.name = "move",
     .title = "Move or rename a note",
     .description = "Move or rename a note to another vault-relative path and rewrite every wiki link "
                    "that led to it, so no link breaks. With dry_run, only say what would move and which "
                    "notes would be rewritten.",
     .hints = {.read_only = false, .destructive = true, .idempotent = true, .open_world = false},
     .input =
         [] {
           // Both paths are required; dry_run defaults to false, as boolean() reads an absent one.
           return object_schema(
               Json{
                   {"from", str_schema("the note's vault-relative path")},
                   {"to", str_schema("its new vault-relative path, ending in .md")},
                   {"dry_run", with_default(Json{{"type", "boolean"}, {"description", "plan only"}}, false)}},
               {"from", "to"});
         },
     .output =
         [] {
           return output_schema(Json{{"from", typed("string")},
                                     {"to", typed("string")},
                                     {"rewritten", Json{{"type", "array"},
                                                        {"items", typed("string")},
                                                        {"description", "notes whose links were rewritten"}}},
                                     {"redactions", typed("integer")},
                                     {"dry_run", typed("boolean")}},
                                {"from", "to", "rewritten"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"from", "to", "dry_run"}));
       TRY_ARG(from, a.string("from", true));
       TRY_ARG(to, a.string("to", true));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       auto moved = app::move_note(served.context, {.from = *from, .to = *to, .dry_run = dry_run});
       if (!moved) return Ran(std::unexpected(moved.error()));
       Json out = Json::object();
       out["from"] = secrets::shown(moved->from);
       out["to"] = secrets::shown(moved->to);
       out["rewritten"] = strings_json(moved->rewritten);
       out["redactions"] = moved->hits.size();
       // dry_run is echoed so that a plan can be told apart from a move done.
       out["dry_run"] = dry_run;
       Answer answer{std::move(out), {}};
       warn_of(answer, moved->hits, moved->index_warning);
       return Ran(std::move(answer));
     }},
    {.name = "delete",
     .title = "Delete a note",
     .description = "Move a note into the vault's trash (.trash/, never indexed; nothing is erased) and "
                    "name the notes whose links to it now lead nowhere. With dry_run, only say what would "
                    "happen.",
     .hints = {.read_only = false, .destructive = true, .idempotent = true, .open_world = false},
     .input =
         [] {
           return object_schema(
               Json{
                   {"path", str_schema("the note's vault-relative path")},
                   {"dry_run", with_default(Json{{"type", "boolean"}, {"description", "plan only"}}, false)}},
               {"path"});
         },
     .output =
         [] {
           // path, trashed, dangling and dry_run are all set by every successful call.
           return output_schema(
               Json{{"path", typed("string")},
                    {"trashed", str_schema("where it went in the trash, vault-relative")},
                    {"dangling", Json{{"type", "array"},
                                      {"items", typed("string")},
                                      {"description", "notes whose links to it now dangle"}}},
                    {"dry_run", typed("boolean")}},
               {"path", "trashed", "dangling"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"path", "dry_run"}));
       TRY_ARG(path, a.string("path", true));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       auto removed = app::remove_note(served.context, {.path = *path, .dry_run = dry_run});
       if (!removed) return Ran(std::unexpected(removed.error()));
       Json out = Json::object();
       out["path"] = secrets::shown(removed->path);
       out["trashed"] = secrets::shown(removed->trashed);
       out["dangling"] = strings_json(removed->dangling);
       out["dry_run"] = dry_run;
       Answer answer{std::move(out), {}};
       // No hits are passed, so only an index warning can be added.
       warn_of(answer, {}, removed->index_warning);
       return Ran(std::move(answer));
     }},
};

}  // namespace

// The span covers a static array, so it stays valid for the whole program.
std::span<const Binding> change_bindings() { return kChangeBindings; }

}  // namespace mcp_server
