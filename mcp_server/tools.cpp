#include "mcp_server/tools.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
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
#include "app/search.h"
#include "app/tags.h"
#include "notefile/location.h"
#include "notefile/notes_parse.h"
#include "render/captured.h"
#include "render/clip_render.h"
#include "render/graph_render.h"
#include "render/links_graph.h"
#include "render/redacted.h"
#include "render/results.h"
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

CallError bad_argument(std::string message) { return {mcp::kInvalidParams, std::move(message)}; }

// Reads a tool's arguments against the names it accepts.
class Arguments {
 public:
  explicit Arguments(const Json& args) : args_(args) {}

  std::expected<void, CallError> only(std::initializer_list<std::string_view> names) const {
    for (const auto& [key, value] : args_.items()) {
      if (std::find(names.begin(), names.end(), key) == names.end()) {
        return std::unexpected(bad_argument("unknown argument: " + util::to_valid_utf8(key)));
      }
    }
    return {};
  }

  std::expected<std::optional<std::string>, CallError> string(std::string_view name, bool required) const {
    const auto it = args_.find(std::string(name));
    if (it == args_.end() || it->is_null()) {
      if (required) return std::unexpected(bad_argument("missing argument: " + std::string(name)));
      return std::nullopt;
    }
    if (!it->is_string()) return std::unexpected(bad_argument(std::string(name) + " must be a string"));
    return it->get<std::string>();
  }

  std::expected<bool, CallError> boolean(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    if (it == args_.end() || it->is_null()) return false;
    if (!it->is_boolean()) return std::unexpected(bad_argument(std::string(name) + " must be a boolean"));
    return it->get<bool>();
  }

  std::expected<std::optional<std::string>, CallError> count(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    if (it == args_.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer() && !it->is_number_unsigned()) {
      return std::unexpected(bad_argument(std::string(name) + " must be an integer"));
    }
    return it->dump();
  }

  // Tags as an array of strings, read as one comma-separated list.
  std::expected<std::optional<std::string>, CallError> tags(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    if (it == args_.end() || it->is_null()) return std::nullopt;
    if (!it->is_array())
      return std::unexpected(bad_argument(std::string(name) + " must be an array of strings"));
    std::string joined;
    for (const auto& t : *it) {
      if (!t.is_string())
        return std::unexpected(bad_argument(std::string(name) + " must be an array of strings"));
      if (!joined.empty()) joined += ',';
      joined += t.get<std::string>();
    }
    return joined;
  }

 private:
  const Json& args_;
};

#define TRY_OK(expr) \
  if (auto checked = (expr); !checked) return std::unexpected(checked.error())

// `var` names a new variable, which parentheses cannot enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRY_ARG(var, expr)                                   \
  auto var##_got = (expr);                                   \
  if (!var##_got) return std::unexpected(var##_got.error()); \
  auto var = std::move(*var##_got)
// NOLINTEND(bugprone-macro-parentheses)

Json str_schema(std::string_view description) {
  return Json{{"type", "string"}, {"description", std::string(description)}};
}
Json nullable(std::string_view type) { return Json{{"type", Json::array({std::string(type), "null"})}}; }

Json object_schema(Json properties, std::vector<std::string> required = {}) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = std::move(properties);
  if (!required.empty()) j["required"] = required;
  j["additionalProperties"] = false;
  return j;
}

// An output schema: an object whose named members are described and any
// others allowed.
Json output_schema(Json properties, std::vector<std::string> required = {}) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = std::move(properties);
  if (!required.empty()) j["required"] = required;
  return j;
}

Json array_of(Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; }

const Json kFolderArg = str_schema("vault folder: inbox, raw, summary, concept, entity or doctrine");
const Json kLimitArg = Json{{"type", "integer"}, {"minimum", 1}, {"description", "most results to return"}};
const Json kTagsArg = Json{{"type", "array"}, {"items", Json{{"type", "string"}}}, {"description", "tags"}};

// What a tool's operation gave: its structured answer and the warnings
// that go with it (without the program prefix).
struct Answer {
  Json structured;
  std::vector<std::string> warnings;
};
using Ran = app::Expected<Answer>;
// A call's arguments that cannot make a request are the client's error;
// an operation's failure is the tool's.
using Called = std::expected<Ran, CallError>;

// What every call is given: the operations' context and the roots `graph`
// scans.
struct Served {
  app::Context context;
  std::vector<std::string> scan_roots;
};

// An array answer goes under a member of its own.
Json wrapped(std::string_view key, Json array) {
  Json j = Json::object();
  j[std::string(key)] = std::move(array);
  return j;
}

// Describes one tool: its schemas and how a call runs its operation.
struct Binding {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Json (*input)();
  Json (*output)();
  Called (*call)(const Json& args, const Served& served);
};

Json written_schema() {
  Json redaction =
      output_schema(Json{{"name", Json{{"type", "string"}}}, {"placeholder", Json{{"type", "string"}}}});
  return output_schema(Json{{"path", str_schema("vault-relative path of the note written")},
                            {"absolute", str_schema("the note's absolute path")},
                            {"redactions", array_of(redaction)},
                            {"index_warning", nullable("string")},
                            {"composed", str_schema("with dry_run: the note as it would be written")}});
}

Json clip_schema() {
  return output_schema(Json{{"title", Json{{"type", "string"}}},
                            {"markdown", Json{{"type", "string"}}},
                            {"source_url", Json{{"type", "string"}}},
                            {"path", str_schema("with write: vault-relative path of the note written")},
                            {"redactions", array_of(Json{{"type", "object"}})}});
}

// A clip's answer: the note it was filed as, or the clip itself.
Ran clip_answer(const Served& served, app::ClipRequest request) {
  auto clipped = app::clip_page(served.context, std::move(request));
  if (!clipped) return std::unexpected(clipped.error());
  if (clipped->captured) {
    return Answer{render::captured_json(served.context.places.vault_root, *clipped->captured),
                  render::captured_warnings(*clipped->captured)};
  }
  return Answer{render::clip_to_json(clipped->clip), {}};
}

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
         "(project finds project/alpha). Returns the best hits with path, title, folder and a snippet; "
         "when there are none, nearest_words names indexed words close to the query's. Pass a hit's "
         "path to `read` for the whole note.",
     .input =
         [] {
           return object_schema(
               Json{{"query", str_schema("the search query")},
                    {"limit", kLimitArg},
                    {"tag", str_schema("only notes with this tag or one nested below it")},
                    {"folder", kFolderArg},
                    {"syntax", Json{{"type", "boolean"},
                                    {"description", "read \"phrases\", -word, NOT word and a OR b"}}}},
               {"query"});
         },
     .output =
         [] {
           Json hit = output_schema(Json{{"path", Json{{"type", "string"}}},
                                         {"title", Json{{"type", "string"}}},
                                         {"folder", Json{{"type", "string"}}},
                                         {"snippet", Json{{"type", "string"}}}},
                                    {"path", "title"});
           Json near = output_schema(
               Json{{"term", Json{{"type", "string"}}}, {"words", array_of(Json{{"type", "string"}})}},
               {"term", "words"});
           return output_schema(
               Json{{"hits", array_of(std::move(hit))}, {"nearest_words", array_of(std::move(near))}},
               {"hits"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"query", "limit", "tag", "folder", "syntax"}));
       TRY_ARG(query, a.string("query", true));
       TRY_ARG(limit, a.count("limit"));
       TRY_ARG(tag, a.string("tag", false));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(syntax, a.boolean("syntax"));
       app::SearchRequest request{
           .query = *query,
           .syntax = syntax ? store::QuerySyntax::operators : store::QuerySyntax::words,
           .folder = folder,
           .tags = {},
           .limit = limit};
       if (tag) request.tags.push_back(*tag);
       auto hits = app::search(served.context, request);
       if (!hits) return Ran(std::unexpected(hits.error()));
       Json answer = wrapped("hits", render::hits_json(*hits));
       if (hits->empty()) {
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
       return Ran(Answer{std::move(answer), {}});
     }},
    {.name = "read",
     .title = "Read a note",
     .description = "The full Markdown text of one note, by its vault-relative path (e.g. "
                    "\"Raw/some-note.md\", as `search` and `list` return). Paths outside the vault are "
                    "refused.",
     .input = [] { return object_schema(Json{{"path", str_schema("vault-relative path")}}, {"path"}); },
     .output =
         [] {
           return output_schema(Json{{"path", Json{{"type", "string"}}}, {"text", Json{{"type", "string"}}}},
                                {"path", "text"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"path"}));
       TRY_ARG(path, a.string("path", true));
       auto read = app::read_note(served.context, {.path = *path});
       if (!read) return Ran(std::unexpected(read.error()));
       return Ran(Answer{render::read_json(*read), {}});
     }},
    {.name = "list",
     .title = "List recent notes",
     .description = "The most recently modified notes, newest first, optionally within one folder.",
     .input =
         [] {
           return object_schema(Json{{"folder", kFolderArg},
                                     {"limit", kLimitArg},
                                     {"tag", str_schema("only notes with this tag")}});
         },
     .output =
         [] {
           Json note = output_schema(Json{{"path", Json{{"type", "string"}}},
                                          {"folder", Json{{"type", "string"}}},
                                          {"title", Json{{"type", "string"}}}},
                                     {"path"});
           return output_schema(Json{{"notes", array_of(std::move(note))}}, {"notes"});
         },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"folder", "tag", "limit"}));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(tag, a.string("tag", false));
       TRY_ARG(limit, a.count("limit"));
       app::ListRequest request{.folder = folder, .tags = {}, .limit = limit};
       if (tag) request.tags.push_back(*tag);
       auto notes = app::list(served.context, request);
       if (!notes) return Ran(std::unexpected(notes.error()));
       return Ran(Answer{wrapped("notes", render::notes_json(*notes)), {}});
     }},
    {.name = "note",
     .title = "Capture a note",
     .description = "Write Markdown into the vault as a new note (folder raw unless given). Secrets in "
                    "the text (API keys, tokens, private keys) are replaced with <<SECRET:NAME#fp>> "
                    "placeholders before anything is written. With dry_run the composed note is returned "
                    "and nothing is written.",
     .input =
         [] {
           return object_schema(
               Json{{"title", str_schema("the note's title")},
                    {"body", str_schema("the note's Markdown text")},
                    {"folder", kFolderArg},
                    {"tags", kTagsArg},
                    {"url", str_schema("source URL recorded in the note's header")},
                    {"template", str_schema("a template in the vault's Tools/templates/ the body starts "
                                            "from; the body goes at its {{body}}, else at its end")},
                    {"dry_run",
                     Json{{"type", "boolean"}, {"description", "compose the note without writing it"}}}},
               {"title", "body"});
         },
     .output = written_schema,
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"title", "body", "folder", "tags", "url", "template", "dry_run"}));
       TRY_ARG(template_name, a.string("template", false));
       TRY_ARG(title, a.string("title", true));
       TRY_ARG(body, a.string("body", true));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(tags, a.tags("tags"));
       TRY_ARG(url, a.string("url", false));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       auto result = app::capture_note(served.context,
                                       {.title = std::move(*title),
                                        .body = std::move(*body),
                                        .folder = folder,
                                        .tags = tags ? app::split_tags(*tags) : std::vector<std::string>{},
                                        .url = url,
                                        .overwrite = std::nullopt,
                                        .dry_run = dry_run,
                                        .template_name = template_name});
       if (!result) return Ran(std::unexpected(result.error()));
       if (result->composed) {
         Answer answer{wrapped("composed", Json(*result->composed + "\n")), {}};
         if (auto w = render::redaction_warning(result->captured.hits))
           answer.warnings.push_back(std::move(*w));
         return Ran(std::move(answer));
       }
       return Ran(Answer{render::captured_json(served.context.places.vault_root, result->captured),
                         render::captured_warnings(result->captured)});
     }},
    {.name = "daily",
     .title = "Add to the day's note",
     .description = "Append Markdown under a time heading to the day's note (titled with its ISO date, in "
                    "folder inbox unless given), creating the note when the day has none. Secrets are "
                    "redacted before anything is written.",
     .input =
         [] {
           return object_schema(Json{{"text", str_schema("the Markdown to append")},
                                     {"date", str_schema("the day, YYYY-MM-DD; today when absent")},
                                     {"folder", kFolderArg},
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
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(template_name, a.string("template", false));
       auto day = app::daily_note(
           served.context,
           {.date = date, .folder = folder, .template_name = template_name, .text = std::move(*text)});
       if (!day) return Ran(std::unexpected(day.error()));
       Json out = Json::object();
       out["path"] = day->path;
       out["created"] = day->created;
       out["appended"] = day->appended;
       out["redactions"] = day->hits.size();
       Answer answer{std::move(out), {}};
       if (auto w = render::redaction_warning(day->hits)) answer.warnings.push_back(std::move(*w));
       if (day->index_warning)
         answer.warnings.push_back("note written but not indexed (" + *day->index_warning + ")");
       return Ran(std::move(answer));
     }},
    {.name = "clip",
     .title = "Clip a web page",
     .description = "Fetch an http or https page and extract its article as Markdown with its metadata. "
                    "With write the clip is filed as a note in the vault (secrets redacted).",
     .input =
         [] {
           return object_schema(
               Json{{"url", str_schema("the page's http or https URL")},
                    {"write", Json{{"type", "boolean"}, {"description", "file the clip as a note"}}},
                    {"folder", kFolderArg},
                    {"tags", kTagsArg}},
               {"url"});
         },
     .output = clip_schema,
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"url", "write", "folder", "tags"}));
       TRY_ARG(url, a.string("url", true));
       TRY_ARG(write, a.boolean("write"));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(tags, a.tags("tags"));
       std::string scheme = url->substr(0, url->find(':'));
       std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                      [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
       if (url->find(':') == std::string::npos || (scheme != "http" && scheme != "https")) {
         return std::unexpected(bad_argument("clip fetches only http and https URLs"));
       }
       return clip_answer(served, {.url = std::move(*url),
                                   .html = std::nullopt,
                                   .write = write,
                                   .folder = folder,
                                   .tags = tags ? app::split_tags(*tags) : std::vector<std::string>{}});
     }},
    {.name = "extract",
     .title = "Extract an article from HTML",
     .description = "Extract the article of HTML you already have as Markdown with its metadata; never "
                    "fetches and never writes. url is the page's address, used to resolve its links.",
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
       return clip_answer(served, {.url = url.value_or(""),
                                   .html = util::decode_page(*html, ""),
                                   .write = false,
                                   .folder = std::nullopt,
                                   .tags = {}});
     }},
    {.name = "links",
     .title = "Links between notes",
     .description = "The wiki links of one note and the notes linking to it (path), or every link that "
                    "points at no note (unresolved), or the notes nothing links to (orphans).",
     .input =
         [] {
           return object_schema(
               Json{{"path", str_schema("vault-relative path of a note")},
                    {"unresolved", Json{{"type", "boolean"}, {"description", "list links to missing notes"}}},
                    {"orphans", Json{{"type", "boolean"}, {"description", "list notes nothing links to"}}}});
         },
     .output = [] { return output_schema(Json::object()); },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"path", "unresolved", "orphans"}));
       TRY_ARG(path, a.string("path", false));
       TRY_ARG(unresolved, a.boolean("unresolved"));
       TRY_ARG(orphans, a.boolean("orphans"));
       auto result = app::links(served.context, {.path = path,
                                                 .unresolved = unresolved,
                                                 .orphans = orphans,
                                                 .graph = false,
                                                 .folder = std::nullopt});
       if (!result) return Ran(std::unexpected(result.error()));
       if (const auto* targets = std::get_if<std::vector<store::DanglingTarget>>(&result->found)) {
         return Ran(Answer{wrapped("links", render::dangling_json(*targets)), {}});
       }
       if (const auto* notes = std::get_if<std::vector<store::OrphanNote>>(&result->found)) {
         return Ran(Answer{wrapped("links", render::orphans_json(*notes)), {}});
       }
       return Ran(Answer{render::note_links_json(std::get<app::NoteLinksResult>(result->found)), {}});
     }},
    {.name = "tags",
     .title = "Tags in use",
     .description = "Every tag used in the vault, with how many notes carry it.",
     .input = [] { return object_schema(Json::object()); },
     .output = [] { return output_schema(Json::object()); },
     .call = [](const Json& j, const Served& served) -> Called {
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
     .input =
         [] {
           return object_schema(
               Json{{"scan", Json{{"type", "boolean"}, {"description", "scan the work trees instead"}}}});
         },
     .output = [] { return output_schema(Json::object()); },
     .call = [](const Json& j, const Served& served) -> Called {
       Arguments a(j);
       TRY_OK(a.only({"scan"}));
       TRY_ARG(scan, a.boolean("scan"));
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
       return Ran(Answer{render::doctor_json(app::doctor(served.context)), {}});
     }},
};

// Shapes an operation's answer into a tool result; warnings go to the log
// and along as text.
mcp::ToolResult tool_result(Ran ran, const McpLog& log) {
  mcp::ToolResult result;
  std::vector<std::string> lines;
  if (ran) {
    for (const auto& w : ran->warnings) lines.push_back(render::warning_line(w));
  }
  for (const auto& line : lines) log("warning", line);
  if (!ran) {
    result.is_error = true;
    std::string text = "vorna-quelm: " + ran.error().message;
    for (const auto& line : ran.error().lines) text += "\n" + line;
    result.text.push_back(std::move(text));
    return result;
  }
  // Redacted before it is dumped as text too: a key escaped in a string
  // (ghp\_… in Markdown) would be escaped once more in the dump, past what
  // the redactor reads through.
  result.structured = std::move(ran->structured);
  render::redact_strings(result.structured);
  result.text.push_back(util::dump(result.structured));
  for (auto& line : lines) result.text.push_back(std::move(line));
  return result;
}

std::string resource_name(std::string_view rel) { return std::string(rel); }

}  // namespace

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
  auto shared_log = std::make_shared<const McpLog>(std::move(log));
  // One index for every call the server answers, rather than an open per call.
  auto index = std::make_shared<store::HeldIndex>(places.index_path, places.vault_root);
  auto served = std::make_shared<Served>(
      Served{.context = {.places = places, .held_index = index.get()}, .scan_roots = {}});
  for (const auto& r : scan_roots) served->scan_roots.push_back(r.string());
  for (const Binding& b : kBindings) {
    mcp::Tool t;
    t.name = b.name;
    t.title = b.title;
    t.description = b.description;
    t.input_schema = b.input();
    t.output_schema = b.output();
    t.call = [&b, served, index, shared_log](const Json& args) -> std::expected<mcp::ToolResult, CallError> {
      Called called = std::unexpected(CallError{mcp::kInternalError, ""});
      try {
        called = b.call(args, *served);
      } catch (const std::exception& e) {
        called = Ran(app::failure(std::string("internal error: ") + e.what(), 1));
      }
      if (!called) return std::unexpected(called.error());
      return tool_result(std::move(*called), *shared_log);
    };
    h.tools.push_back(std::move(t));
  }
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
  h.read_resource =
      [root = places.vault_root](std::string_view uri) -> std::expected<mcp::ResourceText, CallError> {
    const auto rel = vault_path_of(uri);
    if (!rel) return std::unexpected(CallError{mcp::kInvalidParams, "not a vault: URI"});
    auto text = notefile::read_note(root, *rel);
    if (!text) return std::unexpected(CallError{mcp::kResourceNotFound, text.error().display()});
    return mcp::ResourceText{std::string(uri), "text/markdown", std::move(*text)};
  };
  return h;
}

}  // namespace mcp_server
