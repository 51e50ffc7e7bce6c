/*
 * Builds the MCP server's handlers over a vault: a table of tool bindings, each with its texts,
 * hint flags, input and output JSON schemas and a call that checks its arguments and runs one app
 * operation, plus the listing, completion and reading of notes as resources under vault: URIs.
 * vault_mcp_handlers wraps every binding's call so that calls which may write take turns on one
 * shared mutex, a thrown exception becomes an internal-error failure, and argument errors become
 * an error result naming the tool. Every other answer passes through tool_result, which redacts
 * secrets in the structured answer and in the text blocks and sends warnings to the log as well as
 * along as text. All calls share one held index and one Served context, kept alive by shared
 * pointers that each tool's call captures.
 */
#include "mcp_server/tools.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/clip.h"
#include "app/daily.h"
#include "app/doctor.h"
#include "app/graph.h"
#include "app/links.h"
#include "app/note.h"
#include "app/options.h"
#include "app/read.h"
#include "app/recent.h"
#include "app/search.h"
#include "app/tags.h"
#include "mcp_server/agent_words.h"
#include "mcp_server/binding.h"
#include "notefile/date.h"
#include "notefile/location.h"
#include "notefile/notes_parse.h"
#include "render/captured.h"
#include "render/clip_render.h"
#include "render/graph_render.h"
#include "render/links_graph.h"
#include "render/redacted.h"
#include "render/results.h"
#include "secrets/names.h"
#include "store/search_syntax.h"
#include "store/tags_query.h"
#include "util/charset.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "util/version.h"

namespace mcp_server {

namespace {

namespace fs = std::filesystem;
using mcp::CallError;
using util::Json;

// An array answer goes under a member of its own.
Json wrapped(std::string_view key, Json array) {
  Json j = Json::object();
  j[std::string(key)] = std::move(array);
  return j;
}

// Hint sets reported as MCP tool annotations: kReads for calls that only look, kAdds for calls
// that add to the vault, where a repeated call adds once more.
constexpr Hints kReads{.read_only = true, .destructive = false, .idempotent = true, .open_world = false};
constexpr Hints kAdds{.read_only = false, .destructive = false, .idempotent = false, .open_world = false};

// Shared by the input schemas of the note and clip tools.
const Json kTagsArg = Json{{"type", "array"}, {"items", Json{{"type", "string"}}}, {"description", "tags"}};

// Adds the tag and tags inputs to a tool's properties; tag_filter reads the same two arguments
// back from a call.
Json tag_filter_args(Json properties) {
  properties["tag"] = str_schema("only notes with this tag or one nested below it (a leading # is dropped)");
  properties["tags"] = Json{{"type", "array"},
                            {"items", Json{{"type", "string"}}},
                            {"description", "only notes with every one of these tags"}};
  return properties;
}

// The tags to filter by: `tag` and the items of `tags`.
Arg<std::vector<std::string>> tag_filter(const Arguments& a) {
  // Both arguments are optional; neither given yields an empty list, meaning no tag filter.
  TRY_ARG(tag, a.string("tag", false));
  TRY_ARG(tags, a.strings("tags"));
  if (tag) {
    if (util::is_blank(*tag)) return std::unexpected(BadArgument{"argument `tag` is blank"});
    // The single tag goes first, e.g. tag "project" with tags ["a", "b"] gives ["project", "a",
    // "b"].
    tags.insert(tags.begin(), *tag);
  }
  return tags;
}

// Seconds since the epoch as an ISO 8601 UTC time.
std::string iso_time(double seconds) {
  // The cast drops any fraction of a second, e.g. 0.9 seconds gives 1970-01-01T00:00:00Z.
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  // strftime returns 0 when the text does not fit the buffer; the answer is then an empty string
  // rather than a cut-off time.
  if (std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return "";
  return out;
}

// Turns a note's stored tag string into a JSON array, one item for each piece store::split_tags
// gives.
Json tag_array(const std::string& stored) {
  Json tags = Json::array();
  for (auto& t : store::split_tags(stored)) tags.push_back(std::move(t));
  return tags;
}

// A note as listed: its stored tags as an array.
Json listed_notes(const std::vector<notefile::Note>& notes) {
  // Element i of the rendered list is taken to be notes[i]; only its tags member is replaced.
  Json list = render::notes_json(notes);
  for (std::size_t i = 0; i < notes.size(); ++i) list[i]["tags"] = tag_array(notes[i].tags);
  return list;
}

// A note with its dates as ISO 8601 text through iso_time, where the list tool gives mtime as a
// number of seconds; path and title pass through secrets::shown, folder does not.
Json dated_note(const notefile::Note& n) {
  Json j = Json::object();
  j["path"] = secrets::shown(n.path);
  j["title"] = secrets::shown(n.title);
  j["folder"] = n.folder;
  j["tags"] = tag_array(n.tags);
  j["modified"] = iso_time(n.mtime);
  j["created"] = iso_time(n.created_at);
  return j;
}

// Only path, title, modified and created are required; folder and tags may be absent.
Json dated_note_schema() {
  return output_schema(Json{{"path", typed("string")},
                            {"title", typed("string")},
                            {"folder", typed("string")},
                            {"tags", array_of(typed("string"))},
                            {"modified", str_schema("last change, ISO 8601 UTC")},
                            {"created", str_schema("when it was made, ISO 8601 UTC")}},
                       {"path", "title", "modified", "created"});
}

// The limit given when search_answer reads every note in a folder for its tags and dates, as a
// string because list requests take their limit as one.
constexpr std::string_view kNoLimit = "9223372036854775807";

// The answer of a call that writes a note; composed appears only with dry_run, and index_warning
// may be null.
Json written_schema() {
  Json redaction =
      output_schema(Json{{"name", Json{{"type", "string"}}}, {"placeholder", Json{{"type", "string"}}}});
  return output_schema(Json{{"path", str_schema("vault-relative path of the note written")},
                            {"absolute", str_schema("the note's absolute path")},
                            {"redactions", array_of(redaction)},
                            {"index_warning", nullable("string")},
                            {"composed", str_schema("with dry_run: the note as it would be written")}});
}

// Shared by clip and extract; path appears only when a clip was written as a note.
Json clip_schema() {
  return output_schema(Json{{"title", Json{{"type", "string"}}},
                            {"markdown", Json{{"type", "string"}}},
                            {"source_url", Json{{"type", "string"}}},
                            {"path", str_schema("with write: vault-relative path of the note written")},
                            {"redactions", array_of(Json{{"type", "object"}})}});
}

// A clip's answer: the note it was filed as, or the clip itself.
Ran clip_answer(const Served& served, app::ClipRequest request) {
  // captured is set when the clip was filed as a note: the answer then has the same shape and
  // warnings as a note written by the note tool; otherwise it is the clip itself, with no
  // warnings.
  auto clipped = app::clip_page(served.context, std::move(request));
  if (!clipped) return std::unexpected(clipped.error());
  if (clipped->captured) {
    return Answer{render::captured_json(served.context.places.vault_root, *clipped->captured),
                  render::captured_warnings(*clipped->captured)};
  }
  return Answer{render::clip_to_json(clipped->clip), {}};
}

// The values the search tool's include argument accepts; the schema's enum is built from it too,
// so the two never differ.
constexpr std::array<std::string_view, 3> kIncludes = {"content", "tags", "dates"};

// The hits of a search as answered: the page asked for, each with what
// `include` names.
Ran search_answer(const Served& served, const app::SearchRequest& request, std::int64_t offset,
                  const std::vector<std::string>& include) {
  // One page of hits from offset on; total counts every hit, not only this page.
  auto found = app::search_page(served.context, request, offset, true);
  if (!found) return std::unexpected(found.error());
  const std::vector<store::Hit>& hits = found->hits;
  Json answer = page_of("hits", render::hits_json(hits), offset, found->total);
  const auto wants = [&](std::string_view what) {
    return std::find(include.begin(), include.end(), what) != include.end();
  };
  // Hits carry no tags or dates, so when either is wanted every note of the search's folder is
  // listed once (no tag filter, kNoLimit) and kept by path; a hit missing from that map gets an
  // empty tags array and no dates.
  std::map<std::string, notefile::Note> rows;
  if (wants("tags") || wants("dates")) {
    auto notes =
        app::list(served.context, {.folder = request.folder, .tags = {}, .limit = std::string(kNoLimit)});
    if (!notes) return std::unexpected(notes.error());
    for (auto& n : *notes) rows.emplace(n.path, std::move(n));
  }
  Json& page = answer["hits"];
  for (std::size_t i = 0; i < page.size(); ++i) {
    // Element i of the rendered page is taken to be hits[i].
    const store::Hit& hit = hits[i];
    if (wants("content")) {
      // Read without a digest; a note that cannot be read gets content null instead of failing the
      // whole search.
      auto read = app::read_note(served.context, {.path = hit.path, .digest = false});
      page[i]["content"] = read ? Json(read->text) : Json(nullptr);
    }
    const auto row = rows.find(hit.path);
    if (wants("tags")) page[i]["tags"] = row == rows.end() ? Json::array() : tag_array(row->second.tags);
    if (wants("dates") && row != rows.end()) {
      page[i]["modified"] = iso_time(row->second.mtime);
      page[i]["created"] = iso_time(row->second.created_at);
    }
  }
  // Only when nothing matched; a failure of nearest_words, or an empty result, just leaves
  // nearest_words out.
  if (found->total == 0) {
    // A hint only: without it the answer is still whole.
    if (auto near = app::nearest_words(served.context, request); near && !near->empty()) {
      Json list = Json::array();
      for (const auto& n : *near) {
        Json one = Json::object();
        one["term"] = n.term;
        one["words"] = n.words;
        list.push_back(std::move(one));
      }
      answer["nearest_words"] = std::move(list);
    }
  }
  return Answer{std::move(answer), {}};
}

// One note as `read` gives it, or why it cannot be read.
Json read_one(const Served& served, const std::string& path) {
  // Used for each item of paths: a note that cannot be read gives an object with its path and
  // error, so one bad path does not fail the others.
  Json j = Json::object();
  auto read = app::read_note(served.context, {.path = path, .digest = true});
  if (!read) {
    // The path comes from the caller as given, so it is made valid UTF-8 before going into JSON.
    j["path"] = util::to_valid_utf8(path);
    std::string error = for_agent(read.error().message);
    for (const auto& line : read.error().lines) error += "\n" + for_agent(line);
    j["error"] = std::move(error);
    return j;
  }
  j = render::read_json(*read);
  // The read asked for a digest, so it is present here and is dereferenced without a check.
  j["digest"] = *read->digest;
  return j;
}

// A note's Markdown alone as the text a model reads; what else there is
// (path, digest) in a block after it.
std::vector<std::string> read_text(const Json& notes) {
  // One text block per note (its Markdown, or "error: " and why), then a last block with
  // everything else as JSON: a single note's object alone, several under "notes"; e.g. two notes
  // give three strings.
  std::vector<std::string> text;
  Json meta = Json::array();
  for (const auto& n : notes) {
    text.push_back(n.contains("text") ? n["text"].get<std::string>()
                                      : "error: " + n["error"].get<std::string>());
    Json m = n;
    m.erase("text");
    meta.push_back(std::move(m));
  }
  text.push_back(util::dump(meta.size() == 1 ? meta[0] : wrapped("notes", std::move(meta))));
  return text;
}

// The tool table; vault_mcp_handlers lists these in this order, followed by change_bindings().
// input and output are called once per tool when the handlers are built.
const Binding kBindings[] = {
    {.name = "search",
     .title = "Search the vault",
     .description =
         "Full-text search over the vault's notes. By default the query is its words: every word must "
         "occur as the start of a word in the note (scal finds scaling), and punctuation, quotes and "
         "operators only separate words. With syntax: true the query also reads \"exact phrases\", "
         "-word or NOT word (leave out notes with it) and a OR b (either; binds tighter than the implicit "
         "AND; no parentheses; OR, NOT and AND only in capitals). Words inside Chinese and Japanese "
         "sentences are found. tag also finds #tags written in bodies and tags nested below it "
         "(project finds project/alpha). Returns the best hits with path, title, folder and a snippet, "
         "a page at a time (total counts them all; pass next_cursor as cursor for the next page); "
         "include adds each hit's whole content, tags or dates. When there are none, nearest_words "
         "names indexed words close to the query's. Pass a hit's path to `read` for the whole note.",
     .hints = kReads,
     .input =
         [] {
           Json includes = Json::array();
           for (const auto i : kIncludes) includes.push_back(std::string(i));
           return object_schema(
               tag_filter_args(
                   Json{{"query", str_schema("the search query")},
                        {"limit", limit_arg(10)},
                        {"cursor", cursor_arg()},
                        {"folder", folder_arg("only notes in this folder", std::nullopt)},
                        {"syntax",
                         with_default(Json{{"type", "boolean"},
                                           {"description", "read \"phrases\", -word, NOT word and a OR b"}},
                                      false)},
                        {"include",
                         with_default(Json{{"type", "array"},
                                           {"items", Json{{"type", "string"}, {"enum", std::move(includes)}}},
                                           {"description",
                                            "add to each hit its content (the note's "
                                            "Markdown), tags or dates"}},
                                      Json::array())}}),
               {"query"});
         },
     .output =
         [] {
           // Only path and title are required: content, tags and dates appear as include asks.
           Json hit = output_schema(Json{{"path", typed("string")},
                                         {"title", typed("string")},
                                         {"folder", typed("string")},
                                         {"snippet", typed("string")},
                                         {"content", nullable("string")},
                                         {"tags", array_of(typed("string"))},
                                         {"modified", str_schema("last change, ISO 8601 UTC")},
                                         {"created", str_schema("when it was made, ISO 8601 UTC")}},
                                    {"path", "title"});
           Json near = output_schema(Json{{"term", typed("string")}, {"words", array_of(typed("string"))}},
                                     {"term", "words"});
           Json properties{{"hits", array_of(std::move(hit))}, {"nearest_words", array_of(std::move(near))}};
           add_paging_schema(properties);
           return output_schema(std::move(properties), {"hits", "total"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       // Any argument name outside this list makes the call fail before anything runs.
       TRY_OK(a.only({"query", "limit", "cursor", "tag", "tags", "folder", "syntax", "include"}));
       TRY_ARG(query, a.string("query", true));
       TRY_ARG(limit, a.positive("limit", 10));
       TRY_ARG(offset, a.cursor("cursor"));
       TRY_ARG(tags, tag_filter(a));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(syntax, a.boolean("syntax"));
       TRY_ARG(include, a.strings("include"));
       // Each include value must be one of kIncludes, e.g. "snippet" is refused with a message
       // naming it; repeated values are allowed, since wants only checks presence.
       for (const auto& i : include) {
         if (std::find(kIncludes.begin(), kIncludes.end(), i) == kIncludes.end())
           return std::unexpected(BadArgument{"argument `include` takes content, tags and dates, not " + i});
       }
       const auto read_as = syntax ? store::QuerySyntax::operators : store::QuerySyntax::words;
       // A query made only of words to leave out, e.g. "-survey" with syntax on, has nothing to
       // find and is refused before the search runs.
       if (store::match_plan(*query, read_as).only_excluded) {
         return std::unexpected(BadArgument{
             "argument `query` needs a word to find, not only words to leave out (e.g. \"laws -survey\")"});
       }
       const app::SearchRequest request{.query = *query,
                                        .syntax = read_as,
                                        .folder = folder,
                                        .tags = std::move(tags),
                                        .limit = std::to_string(limit)};
       return search_answer(served, request, offset, include);
     }},
    {.name = "read",
     .title = "Read notes",
     .description = "The Markdown text of a note, by its vault-relative path (e.g. \"Raw/some-note.md\", "
                    "as `search` and `list` return), or of several at once with paths. The result's text "
                    "is each note's Markdown as it stands, then a JSON block with each path and digest "
                    "(pass the digest to `edit`). Paths outside the vault are refused.",
     .hints = kReads,
     .input =
         [] {
           return object_schema(
               Json{{"path", str_schema("vault-relative path")},
                    {"paths", Json{{"type", "array"},
                                   {"items", typed("string")},
                                   {"minItems", 1},
                                   {"maxItems", 50},
                                   {"description", "several vault-relative paths, in place of path"}}}});
         },
     .output =
         [] {
           Json note = output_schema(Json{{"path", typed("string")},
                                          {"text", str_schema("the note's Markdown, secrets replaced")},
                                          {"digest", str_schema("the note's version, for `edit`")},
                                          {"error", str_schema("why this one could not be read")}},
                                     {"path"});
           Json properties = note["properties"];
           properties["notes"] = array_of(std::move(note));
           return output_schema(std::move(properties));
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"path", "paths"}));
       TRY_ARG(path, a.string("path", false));
       TRY_ARG(paths, a.strings("paths"));
       // Exactly one of path and paths: paths is tested through its raw value, since an absent and
       // an empty array both read as an empty vector; both given or neither is refused.
       if (path.has_value() == !a.raw("paths").is_null())
         return std::unexpected(BadArgument{"give argument `path` or `paths`, one of them"});
       if (path) {
         // Unlike paths, a single path that cannot be read fails the whole call.
         auto read = app::read_note(served.context, {.path = *path, .digest = true});
         if (!read) return Ran(std::unexpected(read.error()));
         Json one = render::read_json(*read);
         one["digest"] = *read->digest;
         auto text = read_text(Json::array({one}));
         return Ran(Answer{std::move(one), {}, std::move(text)});
       }
       // The schema's bounds are checked here again, e.g. paths given as [] is refused.
       if (paths.empty() || paths.size() > 50)
         return std::unexpected(BadArgument{"argument `paths` takes from 1 to 50 paths"});
       Json notes = Json::array();
       for (const auto& p : paths) notes.push_back(read_one(served, p));
       auto text = read_text(notes);
       return Ran(Answer{wrapped("notes", std::move(notes)), {}, std::move(text)});
     }},
    {.name = "list",
     .title = "List recent notes",
     .description = "The notes, most recently modified first, optionally within one folder or with "
                    "tags, a page at a time (total counts them all; pass next_cursor as cursor for the "
                    "next page).",
     .hints = kReads,
     .input =
         [] {
           return object_schema(
               tag_filter_args(Json{{"folder", folder_arg("only notes in this folder", std::nullopt)},
                                    {"limit", limit_arg(20)},
                                    {"cursor", cursor_arg()}}));
         },
     .output =
         [] {
           Json note = output_schema(Json{{"path", typed("string")},
                                          {"folder", typed("string")},
                                          {"title", typed("string")},
                                          {"tags", array_of(typed("string"))},
                                          {"mtime", str_schema("seconds since the epoch")}},
                                     {"path"});
           // mtime is first declared as a string so it gets its description, then its type is set
           // to number, since list gives seconds as a number.
           note["properties"]["mtime"] = typed("number");
           Json properties{{"notes", array_of(std::move(note))}};
           add_paging_schema(properties);
           return output_schema(std::move(properties), {"notes", "total"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"folder", "tag", "tags", "limit", "cursor"}));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(tags, tag_filter(a));
       TRY_ARG(limit, a.positive("limit", 20));
       TRY_ARG(offset, a.cursor("cursor"));
       // The paging is done by list_page itself, from offset, with total counting every matching
       // note.
       auto notes = app::list_page(
           served.context, {.folder = folder, .tags = std::move(tags), .limit = std::to_string(limit)},
           offset, true);
       if (!notes) return Ran(std::unexpected(notes.error()));
       return Ran(Answer{page_of("notes", listed_notes(notes->notes), offset, notes->total), {}});
     }},
    {.name = "recent",
     .title = "Notes by date",
     .description = "The notes changed (by: modified, the default) or made (by: created) since a day or "
                    "time, newest first, with their tags and dates, a page at a time.",
     .hints = kReads,
     .input =
         [] {
           return object_schema(tag_filter_args(Json{
               {"since",
                str_schema("YYYY-MM-DD (midnight UTC) or an ISO 8601 date and time; every note when absent")},
               {"by", Json{{"type", "string"},
                           {"enum", Json::array({"modified", "created"})},
                           {"default", "modified"},
                           {"description", "which date counts"}}},
               {"folder", folder_arg("only notes in this folder", std::nullopt)},
               {"limit", limit_arg(20)},
               {"cursor", cursor_arg()}}));
         },
     .output =
         [] {
           Json properties{{"notes", array_of(dated_note_schema())}};
           add_paging_schema(properties);
           return output_schema(std::move(properties), {"notes", "total"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       static constexpr std::array<std::string_view, 2> kBy = {"modified", "created"};
       Arguments a(j);
       TRY_OK(a.only({"since", "by", "folder", "tag", "tags", "limit", "cursor"}));
       TRY_ARG(since, a.string("since", false));
       TRY_ARG(by, a.choice("by", kBy));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(tags, tag_filter(a));
       TRY_ARG(limit, a.positive("limit", 20));
       TRY_ARG(offset, a.cursor("cursor"));
       // since is parsed here only to refuse a bad one early; recent is given the raw string.
       if (since && !notefile::parse_stamp(*since))
         return std::unexpected(
             BadArgument{"argument `since` must be YYYY-MM-DD or an ISO 8601 date and time, got \"" +
                         util::to_valid_utf8(*since) + "\""});
       // recent returns every match; paged then cuts the page from offset and limit here, where
       // list pages inside its own call.
       auto notes = app::recent(served.context,
                                {.since = since,
                                 .by = by == "created" ? app::DatedBy::created : app::DatedBy::modified,
                                 .folder = folder,
                                 .tags = std::move(tags)});
       if (!notes) return Ran(std::unexpected(notes.error()));
       Json list = Json::array();
       for (const auto& n : *notes) list.push_back(dated_note(n));
       return Ran(Answer{paged("notes", list, offset, limit), {}});
     }},
    {.name = "note",
     .title = "Capture a note",
     .description = "Write Markdown into the vault as a new note (folder raw unless given). Secrets in "
                    "the text (API keys, tokens, private keys) are replaced with <<SECRET:NAME#fp>> "
                    "placeholders before anything is written. With dry_run the composed note is returned "
                    "and nothing is written.",
     .hints = kAdds,
     .input =
         [] {
           return object_schema(
               Json{{"title", str_schema("the note's title")},
                    {"body", str_schema("the note's Markdown text")},
                    {"folder", folder_arg("the folder the note goes in", "raw")},
                    {"tags", kTagsArg},
                    {"url", str_schema("source URL recorded in the note's header")},
                    {"template", str_schema("a template in the vault's Tools/templates/ the body starts "
                                            "from; the body goes at its {{body}}, else at its end")},
                    {"dry_run", with_default(Json{{"type", "boolean"},
                                                  {"description", "compose the note without writing it"}},
                                             false)}},
               {"title", "body"});
         },
     .output = written_schema,
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"title", "body", "folder", "tags", "url", "template", "dry_run"}));
       TRY_ARG(template_name, a.string("template", false));
       TRY_ARG(title, a.string("title", true));
       TRY_ARG(body, a.string("body", true));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(tags, a.strings("tags"));
       TRY_ARG(url, a.string("url", false));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       // overwrite is left unset, and template_name may be absent, in which case the body is taken
       // as it is.
       auto result = app::capture_note(served.context, {.title = std::move(*title),
                                                        .body = std::move(*body),
                                                        .folder = folder,
                                                        .tags = std::move(tags),
                                                        .url = url,
                                                        .overwrite = std::nullopt,
                                                        .dry_run = dry_run,
                                                        .template_name = template_name});
       if (!result) return Ran(std::unexpected(result.error()));
       // With dry_run nothing is written: the composed note comes back under "composed" with a
       // newline added at its end, and any secrets found still give a redaction warning.
       if (result->composed) {
         Answer answer{wrapped("composed", Json(*result->composed + "\n")), {}};
         if (auto w = render::redaction_warning(result->captured.hits))
           answer.warnings.push_back(std::move(*w));
         return Ran(std::move(answer));
       }
       // The vault root lets the answer give the note's absolute path as well as its
       // vault-relative one.
       return Ran(Answer{render::captured_json(served.context.places.vault_root, result->captured),
                         render::captured_warnings(result->captured)});
     }},
    {.name = "daily",
     .title = "Add to the day's note",
     .description = "Append Markdown under a time heading to the day's note (titled with its ISO date, in "
                    "folder inbox unless given), creating the note when the day has none. Secrets are "
                    "redacted before anything is written.",
     .hints = kAdds,
     .input =
         [] {
           return object_schema(Json{{"text", str_schema("the Markdown to append")},
                                     {"date", str_schema("the day, YYYY-MM-DD; today when absent")},
                                     {"folder", folder_arg("the folder of the day's note", "inbox")},
                                     {"template", str_schema("a template in Tools/templates/ a new day's "
                                                             "note starts from")}},
                                {"text"});
         },
     .output =
         [] {
           return output_schema(Json{{"path", str_schema("vault-relative path of the day's note")},
                                     {"created", Json{{"type", "boolean"}}},
                                     {"appended", Json{{"type", "boolean"}}},
                                     {"redactions", Json{{"type", "integer"}}}});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"text", "date", "folder", "template"}));
       TRY_ARG(text, a.string("text", true));
       TRY_ARG(date, a.string("date", false));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(template_name, a.string("template", false));
       auto day = app::daily_note(
           served.context,
           {.date = date, .folder = folder, .template_name = template_name, .text = std::move(*text)});
       if (!day) return Ran(std::unexpected(day.error()));
       Json out = Json::object();
       out["path"] = day->path;
       out["created"] = day->created;
       out["appended"] = day->appended;
       // The number of secrets replaced, not the secrets themselves.
       out["redactions"] = day->hits.size();
       Answer answer{std::move(out), {}};
       if (auto w = render::redaction_warning(day->hits)) answer.warnings.push_back(std::move(*w));
       // The day's note was written even when indexing it failed; the caller learns this only from
       // the warning.
       if (day->index_warning)
         answer.warnings.push_back("note written but not indexed (" + *day->index_warning + ")");
       return Ran(std::move(answer));
     }},
    {.name = "clip",
     .title = "Clip a web page",
     .description = "Fetch an http or https page and extract its article as Markdown with its metadata. "
                    "With write the clip is filed as a note in the vault (secrets redacted).",
     .hints = {.read_only = false, .destructive = false, .idempotent = false, .open_world = true},
     .input =
         [] {
           return object_schema(Json{{"url", str_schema("the page's http or https URL")},
                                     {"write", with_default(Json{{"type", "boolean"},
                                                                 {"description", "file the clip as a note"}},
                                                            false)},
                                     {"folder", folder_arg("with write: the folder the note goes in", "raw")},
                                     {"tags", kTagsArg}},
                                {"url"});
         },
     .output = clip_schema,
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"url", "write", "folder", "tags"}));
       TRY_ARG(url, a.string("url", true));
       TRY_ARG(write, a.boolean("write"));
       TRY_ARG(folder, a.folder("folder"));
       TRY_ARG(tags, a.strings("tags"));
       std::string scheme = url->substr(0, url->find(':'));
       std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                      [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
       if (url->find(':') == std::string::npos || (scheme != "http" && scheme != "https")) {
         return std::unexpected(BadArgument{"argument `url` must be an http or https URL"});
       }
       return clip_answer(served, {.url = std::move(*url),
                                   .html = std::nullopt,
                                   .write = write,
                                   .folder = folder,
                                   .tags = std::move(tags)});
     }},
    {.name = "extract",
     .title = "Extract an article from HTML",
     .description = "Extract the article of HTML you already have as Markdown with its metadata; never "
                    "fetches and never writes. url is the page's address, used to resolve its links.",
     .hints = kReads,
     .input =
         [] {
           return object_schema(
               Json{{"html", str_schema("the page's HTML")}, {"url", str_schema("the page's URL")}},
               {"html"});
         },
     .output = clip_schema,
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"html", "url"}));
       TRY_ARG(html, a.string("html", true));
       TRY_ARG(url, a.string("url", false));
       // No url gives an empty one; write is always false, so extract never files a note.
       return clip_answer(served, {.url = url.value_or(""),
                                   .html = util::decode_page(*html, ""),
                                   .write = false,
                                   .folder = std::nullopt,
                                   .tags = {}});
     }},
    {.name = "links",
     .title = "Links between notes",
     .description = "The wiki links of one note and the notes linking to it (path), or every link that "
                    "points at no note (unresolved), or the notes nothing links to (orphans); one of the "
                    "three. A page at a time (total counts them all, a note's outgoing links and "
                    "backlinks together; pass next_cursor as cursor for the next page).",
     .hints = kReads,
     .input =
         [] {
           return object_schema(
               Json{{"path", str_schema("vault-relative path of a note")},
                    {"unresolved",
                     with_default(Json{{"type", "boolean"}, {"description", "list links to missing notes"}},
                                  false)},
                    {"orphans",
                     with_default(Json{{"type", "boolean"}, {"description", "list notes nothing links to"}},
                                  false)},
                    {"limit", limit_arg(100)},
                    {"cursor", cursor_arg()}});
         },
     .output =
         [] {
           Json outgoing = output_schema(
               Json{{"name", typed("string")}, {"path", nullable("string")}, {"kind", typed("string")}},
               {"name", "path"});
           Json backlink = output_schema(
               Json{{"path", typed("string")}, {"name", typed("string")}, {"kind", typed("string")}},
               {"path"});
           Json report = output_schema(Json{{"name", str_schema("unresolved: the name linked to")},
                                            {"count", typed("integer")},
                                            {"notes", array_of(typed("string"))},
                                            {"path", str_schema("orphans: the note")},
                                            {"title", typed("string")}});
           Json properties{{"path", str_schema("the note, as the index holds it")},
                           {"outgoing", array_of(std::move(outgoing))},
                           {"backlinks", array_of(std::move(backlink))},
                           {"links", array_of(std::move(report))}};
           add_paging_schema(properties);
           return output_schema(std::move(properties), {"total"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"path", "unresolved", "orphans", "limit", "cursor"}));
       TRY_ARG(path, a.string("path", false));
       TRY_ARG(unresolved, a.boolean("unresolved"));
       TRY_ARG(orphans, a.boolean("orphans"));
       TRY_ARG(limit, a.positive("limit", 100));
       TRY_ARG(offset, a.cursor("cursor"));
       // Each mode counts as one, e.g. a path together with orphans: true counts 2 and is refused.
       if (int{path.has_value()} + int{unresolved} + int{orphans} != 1) {
         return std::unexpected(
             BadArgument{"give one of argument `path`, `unresolved: true` or `orphans: true`"});
       }
       auto result = app::links(served.context, {.path = path,
                                                 .unresolved = unresolved,
                                                 .orphans = orphans,
                                                 .graph = false,
                                                 .folder = std::nullopt,
                                                 .around = std::nullopt,
                                                 .depth = std::nullopt});
       if (!result) return Ran(std::unexpected(result.error()));
       // Which alternative found holds follows from the mode asked for; the two reports are paged
       // here from offset and limit.
       if (const auto* targets = std::get_if<std::vector<store::DanglingTarget>>(&result->found)) {
         return Ran(Answer{paged("links", render::dangling_json(*targets), offset, limit), {}});
       }
       if (const auto* notes = std::get_if<std::vector<store::OrphanNote>>(&result->found)) {
         return Ran(Answer{paged("links", render::orphans_json(*notes), offset, limit), {}});
       }
       // One page of the outgoing links followed by the backlinks.
       Json found = render::note_links_json(std::get<app::NoteLinksResult>(result->found));
       // The outgoing links and then the backlinks are paged as one list, and each item goes back
       // to its side by its position in that list: with 3 outgoing and 4 backlinks, offset 2 and
       // limit 3 take positions 2, 3 and 4, which are one outgoing link and two backlinks.
       Json both = found["outgoing"];
       for (auto& b : found["backlinks"]) both.push_back(std::move(b));
       // Counted on found, whose outgoing array was copied, not moved, into both.
       const auto outgoing = static_cast<std::int64_t>(found["outgoing"].size());
       Json page = paged("items", both, offset, limit);
       Json out = Json::object();
       out["path"] = found["path"];
       out["outgoing"] = Json::array();
       out["backlinks"] = Json::array();
       for (std::size_t i = 0; i < page["items"].size(); ++i) {
         const bool is_outgoing = offset + static_cast<std::int64_t>(i) < outgoing;
         out[is_outgoing ? "outgoing" : "backlinks"].push_back(std::move(page["items"][i]));
       }
       out["total"] = page["total"];
       // next_cursor is copied only when paged set one, which it does not on the last page.
       if (page.contains("next_cursor")) out["next_cursor"] = page["next_cursor"];
       return Ran(Answer{std::move(out), {}});
     }},
    {.name = "tags",
     .title = "Tags in use",
     .description = "Every tag used in the vault, with how many notes carry it, most used first.",
     .hints = kReads,
     .input = [] { return object_schema(Json::object()); },
     .output =
         [] {
           Json count =
               output_schema(Json{{"tag", typed("string")}, {"notes", typed("integer")}}, {"tag", "notes"});
           return output_schema(Json{{"tags", array_of(std::move(count))}}, {"tags"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       // tags takes no arguments; any argument given is refused.
       TRY_OK(Arguments(j).only({}));
       auto counts = app::tags(served.context);
       if (!counts) return Ran(std::unexpected(counts.error()));
       return Ran(Answer{wrapped("tags", render::tags_json(*counts)), {}});
     }},
    {.name = "graph",
     .title = "Estate map",
     .description = "The curated estate map kept in the vault note concept/estate-map.md (groups, "
                    "members, links). With scan: the machine layer instead, the programs found under the "
                    "scan roots the server was started with, wired by their declared dependencies.",
     .hints = kReads,
     .input =
         [] {
           return object_schema(
               Json{{"scan",
                     with_default(Json{{"type", "boolean"}, {"description", "scan the work trees instead"}},
                                  false)}});
         },
     .output =
         [] {
           return output_schema(
               Json{{"version", typed("integer")},
                    {"kind", Json{{"type", "string"}, {"enum", Json::array({"curated", "scan"})}}},
                    {"exists", Json{{"type", "boolean"}, {"description", "curated: the note exists"}}},
                    {"note", typed("string")},
                    {"groups", array_of(typed("object"))},
                    {"trees", array_of(typed("string"))},
                    {"domains", array_of(typed("object"))},
                    {"nodes", array_of(typed("object"))},
                    {"edges", array_of(typed("object"))}},
               {"version", "kind", "nodes", "edges"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"scan"}));
       TRY_ARG(scan, a.boolean("scan"));
       // Without scan the curated map is read from the vault note named by app::kEstateMap; with
       // scan the programs under the server's scan roots are read instead.
       if (!scan) {
         const app::EstateMap found = app::estate_map(served.context);
         return Ran(Answer{render::mine_to_json(found.map, found.exists, app::kEstateMap), {}});
       }
       auto g = app::scan(served.context, {.roots = served.scan_roots});
       if (!g) return Ran(std::unexpected(g.error()));
       return Ran(Answer{render::scan_to_json(*g), {}});
     }},
    {.name = "doctor",
     .title = "Vault health",
     .description = "Where the vault and its index are, how many notes each holds, and whether they "
                    "agree (drift means the index needs a rebuild).",
     .hints = kReads,
     .input = [] { return object_schema(Json::object()); },
     .output =
         [] {
           return output_schema(Json{{"vault_root", Json{{"type", "string"}}},
                                     {"vault_root_exists", Json{{"type", "boolean"}}},
                                     {"scaffolded", Json{{"type", "boolean"}}},
                                     {"index_path", Json{{"type", "string"}}},
                                     {"index_exists", Json{{"type", "boolean"}}},
                                     {"notes_on_disk", Json{{"type", "integer"}}},
                                     {"notes_indexed", Json{{"type", "integer"}}},
                                     {"drift", Json{{"type", "integer"}}},
                                     {"index_error", nullable("string")}},
                                {"vault_root", "notes_on_disk", "notes_indexed"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       TRY_OK(Arguments(j).only({}));
       Json health = render::doctor_json(app::doctor(served.context));
       // index_error is rewritten for the model only when it is a string; a null one stays null.
       if (auto& error = health["index_error"]; error.is_string())
         error = for_agent(error.get<std::string>());
       return Ran(Answer{std::move(health), {}});
     }},
};

// Shapes an operation's answer into a tool result; warnings go to the log
// and along as text.
mcp::ToolResult tool_result(Ran ran, const McpLog& log) {
  // Warning lines are made first so the same lines go to the log and, after the answer, into the
  // text.
  mcp::ToolResult result;
  std::vector<std::string> lines;
  if (ran) {
    for (const auto& w : ran->warnings) lines.push_back(render::warning_line(for_agent(w)));
  }
  for (const auto& line : lines) log("warning", line);
  if (!ran) {
    result.is_error = true;
    // A failed operation becomes an error result: its message and each of its lines, one per line,
    // after the server's name.
    std::string text = "vorna-quelm: " + for_agent(ran.error().message);
    for (const auto& line : ran.error().lines) text += "\n" + for_agent(line);
    result.text.push_back(std::move(text));
    return result;
  }
  // Redacted before it is dumped as text too: a key escaped in a string
  // (ghp\_… in Markdown) would be escaped once more in the dump, past what
  // the redactor reads through.
  result.structured = std::move(ran->structured);
  // The structured answer is redacted in place, and it is also what the default text block is
  // dumped from, so both carry the same redacted strings.
  render::redact_strings(result.structured);
  if (ran->text) {
    // Each text block is held as a JSON string so the same redactor can go over it before the
    // string is taken back out.
    for (auto& block : *ran->text) {
      Json redacted = std::move(block);
      render::redact_strings(redacted);
      result.text.push_back(redacted.get<std::string>());
    }
  } else {
    result.text.push_back(util::dump(result.structured));
  }
  // Warnings come last, after the answer's own text.
  for (auto& line : lines) result.text.push_back(std::move(line));
  return result;
}

// A call whose arguments cannot make a request: an error result naming the
// tool and the argument, for the model to correct.
mcp::ToolResult bad_arguments(std::string_view tool, const BadArgument& bad) {
  // Built without tool_result, so bad arguments are not logged and carry no structured answer.
  mcp::ToolResult result;
  result.is_error = true;
  result.text.push_back(std::string(tool) + ": " + bad.message);
  return result;
}

// Puts the binding's title and hint flags under the MCP annotation names.
Json annotations(const Binding& b) {
  Json j = Json::object();
  j["title"] = std::string(b.title);
  j["readOnlyHint"] = b.hints.read_only;
  j["destructiveHint"] = b.hints.destructive;
  j["idempotentHint"] = b.hints.idempotent;
  j["openWorldHint"] = b.hints.open_world;
  return j;
}

std::string resource_name(std::string_view rel) { return std::string(rel); }

}  // namespace

// Each byte outside letters, digits and "-._~/!$&'()*+,;=:@" becomes %XX from its high and low
// four bits, e.g. "Raw/my note.md" gives "vault:Raw/my%20note.md" and the two UTF-8 bytes of é
// give %C3%A9.
std::string vault_uri(std::string_view rel) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string uri = "vault:";
  for (const unsigned char c : rel) {
    if (std::isalnum(c) ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Undoes vault_uri: every %XX becomes its byte and every other character is kept; a % without two
// hex digits after it, e.g. "vault:a%2", gives nullopt, and so does any URI not starting with
// "vault:".
std::optional<std::string> vault_path_of(std::string_view uri) {
  constexpr std::string_view kScheme = "vault:";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  std::string rel;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      rel += uri[i];
      continue;
    }
    if (i + 2 >= uri.size() || !std::isxdigit(static_cast<unsigned char>(uri[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      return std::nullopt;
    }
    // stoi reads both cases of hex digit, and an encoded slash (%2F) becomes a plain '/', so
    // "a%2Fb" names the same note as "a/b".
    rel += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return rel;
}

mcp::Handlers vault_mcp_handlers(app::Places places, std::vector<fs::path> scan_roots, McpLog log) {
  mcp::Handlers h;
  h.server_name = "vorna-quelm";
  h.server_version = std::string(util::kVersion);
  h.instructions =
      "A Markdown second-brain vault. Use `search` to find notes and `read` to open one; `note` captures "
      "text as a new note (secrets are redacted before writing); `clip` files a web page. Notes are also "
      "resources under vault: URIs.";
  // Shared so every tool's call can hold the log without copying it.
  auto shared_log = std::make_shared<const McpLog>(std::move(log));
  // One index for every call the server answers, rather than an open per call.
  auto index = std::make_shared<store::HeldIndex>(places.index_path, places.vault_root);
  auto served = std::make_shared<Served>(
      Served{.context = {.places = places, .held_index = index.get()}, .scan_roots = {}});
  for (const auto& r : scan_roots) served->scan_roots.push_back(r.string());
  // Calls run at once, but calls that write take turns: two writers of one
  // file in one process would share its temporary file's name. Reads, and a
  // clip that only fetches, never wait for them.
  auto writes = std::make_shared<std::mutex>();
  // Each tool's call keeps a reference to its binding, so both binding tables must outlive the
  // handlers.
  std::vector<const Binding*> bindings;
  for (const Binding& b : kBindings) bindings.push_back(&b);
  for (const Binding& b : change_bindings()) bindings.push_back(&b);
  for (const Binding* bound : bindings) {
    const Binding& b = *bound;
    mcp::Tool t;
    t.name = b.name;
    t.title = b.title;
    t.description = b.description;
    t.input_schema = b.input();
    t.output_schema = b.output();
    t.annotations = annotations(b);
    t.call = [&b, served, index, shared_log,
              writes](const Json& args) -> std::expected<mcp::ToolResult, CallError> {
      // Replaced by whatever the call returns or throws; it is only seen as it is if neither
      // happens.
      Called called = Ran(app::failure("internal error", 1));
      // A clip without write: true only fetches, so it does not wait for writers; every binding
      // whose hints are not read_only does.
      const bool fetch_only = b.name == "clip" && !(args.is_object() && args.value("write", false) == true);
      std::unique_lock<std::mutex> writing;
      // The lock is held until the call's answer has been shaped by tool_result and returned.
      if (!b.hints.read_only && !fetch_only) writing = std::unique_lock(*writes);
      try {
        called = b.call(args, *served);
      } catch (const std::exception& e) {
        // An exception from any operation becomes a failure with code 1, answered as an error
        // result rather than passed up to the server.
        called = Ran(app::failure(std::string("internal error: ") + e.what(), 1));
      }
      if (!called) return bad_arguments(b.name, called.error());
      return tool_result(std::move(*called), *shared_log);
    };
    h.tools.push_back(std::move(t));
  }
  // Every note in the vault, read again on each listing, as a vault: URI named by its
  // vault-relative path.
  h.list_resources = [root = places.vault_root] {
    std::vector<mcp::Resource> list;
    for (const auto& rel : notefile::note_paths(root)) {
      list.push_back({vault_uri(rel), resource_name(rel), "text/markdown"});
    }
    return list;
  };
  h.resource_templates.push_back({"vault:{+path}", "note",
                                  "A vault note by its vault-relative path, e.g. vault:Raw/some-note.md",
                                  "text/markdown"});
  // Completes only the path of the vault:{+path} template: every note path that starts with the
  // typed value, sorted, e.g. "Raw/" gives every note under Raw; anything else gets an empty list.
  h.complete = [root = places.vault_root](std::string_view uri_template, std::string_view argument,
                                          std::string_view value) {
    std::vector<std::string> found;
    if (uri_template != "vault:{+path}" || argument != "path") return found;
    for (auto& rel : notefile::note_paths(root)) {
      if (std::string_view(rel).starts_with(value)) found.push_back(std::move(rel));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  h.read_resource =
      [root = places.vault_root](std::string_view uri) -> std::expected<mcp::ResourceText, CallError> {
    const auto rel = vault_path_of(uri);
    // A URI that is not a vault: URI, or has a bad % escape, is an invalid parameter; a note that
    // cannot be read is a missing resource.
    if (!rel) return std::unexpected(CallError{mcp::kInvalidParams, "not a vault: URI"});
    auto text = notefile::read_note(root, *rel);
    if (!text) return std::unexpected(CallError{mcp::kResourceNotFound, for_agent(text.error().display())});
    // The URI is echoed back as it was asked for, not rebuilt from the path.
    return mcp::ResourceText{std::string(uri), "text/markdown", std::move(*text)};
  };
  return h;
}

}  // namespace mcp_server
