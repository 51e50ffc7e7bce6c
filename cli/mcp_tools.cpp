/*
 * Exposes a fixed set of CLI verbs as MCP tools, and the vault's notes as vault: resources. Each
 * Binding pairs a tool with a verb, builds its input and output schemas, and turns JSON arguments
 * into the Flags the verb would get from a command line, always with --json. run_verb then calls
 * the verb's handler with its output captured and reshapes the printed JSON into a structured tool
 * result. vault_mcp_handlers assembles the handlers and shares one held index, the scan roots and
 * the log across every tool call, while vault_uri and vault_path_of convert between note paths and
 * percent-encoded URIs.
 */
#include "cli/mcp_tools.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verb_table.h"
#include "util/json.h"
#include "util/unicode.h"
#include "vault/held_index.h"
#include "vault/location.h"
#include "vault/notes_parse.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using mcp::CallError;
using util::Json;

// A verb run: its flags, and the text it reads as standard input.
struct Invocation {
  Flags flags;
  // Fed to the verb as standard input; nullopt when the verb reads none. note passes its body here
  // and extract its HTML.
  std::optional<std::string> input;
};

using Built = std::expected<Invocation, CallError>;

// Every argument error is reported as JSON-RPC invalid params.
CallError bad_argument(std::string message) { return {mcp::kInvalidParams, std::move(message)}; }

// Reads a tool's arguments against the names it accepts.
class Arguments {
 public:
  explicit Arguments(const Json& args) : args_(args) {}

  // Fails on the first key not in names, with the key made valid UTF-8 before it enters the
  // message. An empty list refuses every key.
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
    // Absent and null count the same: a required string then fails, while an optional one yields
    // nullopt.
    if (it == args_.end() || it->is_null()) {
      if (required) return std::unexpected(bad_argument("missing argument: " + std::string(name)));
      return std::nullopt;
    }
    if (!it->is_string()) return std::unexpected(bad_argument(std::string(name) + " must be a string"));
    return it->get<std::string>();
  }

  std::expected<bool, CallError> boolean(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    // An absent or null switch reads as false.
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
    // The integer is kept as its JSON text so it can become a flag value: 20 becomes "20". A float
    // such as 2.5 is refused; no range is checked here.
    return it->dump();
  }

  // Tags as an array of strings, joined with commas for `--tags`.
  std::expected<std::optional<std::string>, CallError> tags(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    if (it == args_.end() || it->is_null()) return std::nullopt;
    if (!it->is_array())
      return std::unexpected(bad_argument(std::string(name) + " must be an array of strings"));
    // ["a","b"] becomes "a,b". An empty array gives an empty string rather than nullopt, so the
    // flag is still set.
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
  // Held by reference, so an Arguments must not outlive the Json it reads.
  const Json& args_;
};

// Returns the error of an expected<void> from the enclosing build function.
#define TRY_OK(expr) \
  if (auto checked = (expr); !checked) return std::unexpected(checked.error())

// Declares var from an expected value or returns its error; var##_got holds the wrapper so that
// var itself names the unwrapped value.
#define TRY_ARG(var, expr)                                   \
  auto var##_got = (expr);                                   \
  if (!var##_got) return std::unexpected(var##_got.error()); \
  auto var = std::move(*var##_got)

// Whether the verb's table entry lists name as a flag that takes a value; schemas and builds use
// it to offer only filters this verb accepts.
bool accepts_value(const Verb& verb, std::string_view name) {
  return std::find(verb.values.begin(), verb.values.end(), name) != verb.values.end();
}
bool accepts_switch(const Verb& verb, std::string_view name) {
  return std::find(verb.switches.begin(), verb.switches.end(), name) != verb.switches.end();
}

// Adds the flag only when the argument was given; each call appends a value and replaces nothing.
void set_value(Flags& f, std::string name, const std::optional<std::string>& value) {
  if (value) f.values.emplace_back(std::move(name), *value);
}

// Every tool runs its verb with --json so that run_verb can parse what it prints.
Flags json_flags() {
  Flags f;
  f.switches.emplace_back("json");
  return f;
}

Json str_schema(std::string_view description) {
  return Json{{"type", "string"}, {"description", std::string(description)}};
}
// A type that also admits null, for members that may carry no value.
Json nullable(std::string_view type) { return Json{{"type", Json::array({std::string(type), "null"})}}; }

Json object_schema(Json properties, std::vector<std::string> required = {}) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = std::move(properties);
  if (!required.empty()) j["required"] = required;
  // Input schemas forbid unlisted members, matching what Arguments::only refuses.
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

// Describes one tool: its verb, schemas, and how its arguments become flags.
struct Binding {
  std::string_view name;
  std::string_view verb;
  std::string_view title;
  std::string_view description;
  // Builds the input schema from the verb, so optional filters appear only when the verb accepts
  // them.
  Json (*input)(const Verb& verb);
  Json (*output)();
  // Turns the call's arguments into an Invocation, or a CallError before the verb runs; roots are
  // the scan roots the server was started with.
  Built (*build)(const Json& args, const Verb& verb, const std::vector<fs::path>& roots);
  // Where a JSON array the verb prints goes in the structured result.
  std::string_view array_key;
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

// Tools are offered in this order; vault_mcp_handlers drops any binding whose verb find_verb does
// not find.
const Binding kBindings[] = {
    {.name = "search",
     .verb = "search",
     .title = "Search the vault",
     .description = "Full-text search over the vault's notes (SQLite FTS5 syntax: words, \"phrases\", "
                    "AND/OR/NOT, prefix*). Returns the best hits with path, title, folder and a snippet; "
                    "pass a hit's path to `read` for the whole note.",
     .input =
         [](const Verb& verb) {
           Json props = Json{{"query", str_schema("the search query")}, {"limit", kLimitArg}};
           // tag and folder are advertised only when the verb accepts them, and build refuses them
           // otherwise, so the schema and the behaviour agree.
           if (accepts_value(verb, "tag")) props["tag"] = str_schema("only notes with this tag");
           if (accepts_value(verb, "folder")) props["folder"] = kFolderArg;
           return object_schema(std::move(props), {"query"});
         },
     .output =
         [] {
           Json hit = output_schema(Json{{"path", Json{{"type", "string"}}},
                                         {"title", Json{{"type", "string"}}},
                                         {"folder", Json{{"type", "string"}}},
                                         {"snippet", Json{{"type", "string"}}}},
                                    {"path", "title"});
           return output_schema(Json{{"hits", array_of(std::move(hit))}}, {"hits"});
         },
     .build = [](const Json& j, const Verb& verb, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"query", "limit", "tag", "folder"}));
       TRY_ARG(query, a.string("query", true));
       TRY_ARG(limit, a.count("limit"));
       TRY_ARG(tag, a.string("tag", false));
       TRY_ARG(folder, a.string("folder", false));
       if ((tag && !accepts_value(verb, "tag")) || (folder && !accepts_value(verb, "folder"))) {
         return std::unexpected(bad_argument("search cannot filter by tag or folder in this version"));
       }
       Flags f = json_flags();
       // The whole query is one positional argument, so it reaches the search verb as typed.
       f.positional.push_back(*query);
       // limit maps to the verb's n flag.
       set_value(f, "n", limit);
       set_value(f, "tag", tag);
       set_value(f, "folder", folder);
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "hits"},
    {.name = "read",
     .verb = "read",
     .title = "Read a note",
     .description = "The full Markdown text of one note, by its vault-relative path (e.g. "
                    "\"Raw/some-note.md\", as `search` and `list` return). Paths outside the vault are "
                    "refused.",
     .input =
         [](const Verb&) {
           return object_schema(Json{{"path", str_schema("vault-relative path")}}, {"path"});
         },
     .output =
         [] {
           return output_schema(Json{{"path", Json{{"type", "string"}}}, {"text", Json{{"type", "string"}}}},
                                {"path", "text"});
         },
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"path"}));
       TRY_ARG(path, a.string("path", true));
       Flags f = json_flags();
       f.positional.push_back(*path);
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "items"},
    {.name = "list",
     .verb = "list",
     .title = "List recent notes",
     .description = "The most recently modified notes, newest first, optionally within one folder.",
     .input =
         [](const Verb& verb) {
           Json props = Json{{"folder", kFolderArg}, {"limit", kLimitArg}};
           if (accepts_value(verb, "tag")) props["tag"] = str_schema("only notes with this tag");
           return object_schema(std::move(props));
         },
     .output =
         [] {
           Json note = output_schema(Json{{"path", Json{{"type", "string"}}},
                                          {"folder", Json{{"type", "string"}}},
                                          {"title", Json{{"type", "string"}}}},
                                     {"path"});
           return output_schema(Json{{"notes", array_of(std::move(note))}}, {"notes"});
         },
     .build = [](const Json& j, const Verb& verb, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"folder", "tag", "limit"}));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(tag, a.string("tag", false));
       TRY_ARG(limit, a.count("limit"));
       if (tag && !accepts_value(verb, "tag")) {
         return std::unexpected(bad_argument("list cannot filter by tag in this version"));
       }
       Flags f = json_flags();
       set_value(f, "folder", folder);
       set_value(f, "tag", tag);
       set_value(f, "n", limit);
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "notes"},
    {.name = "note",
     .verb = "note",
     .title = "Capture a note",
     .description = "Write Markdown into the vault as a new note (folder raw unless given). Secrets in "
                    "the text (API keys, tokens, private keys) are replaced with <<SECRET:NAME#fp>> "
                    "placeholders before anything is written. With dry_run the composed note is returned "
                    "and nothing is written.",
     .input =
         [](const Verb&) {
           return object_schema(
               Json{{"title", str_schema("the note's title")},
                    {"body", str_schema("the note's Markdown text")},
                    {"folder", kFolderArg},
                    {"tags", kTagsArg},
                    {"url", str_schema("source URL recorded in the note's header")},
                    {"dry_run",
                     Json{{"type", "boolean"}, {"description", "compose the note without writing it"}}}},
               {"title", "body"});
         },
     .output = written_schema,
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"title", "body", "folder", "tags", "url", "dry_run"}));
       TRY_ARG(title, a.string("title", true));
       TRY_ARG(body, a.string("body", true));
       TRY_ARG(folder, a.string("folder", false));
       TRY_ARG(tags, a.tags("tags"));
       TRY_ARG(url, a.string("url", false));
       TRY_ARG(dry_run, a.boolean("dry_run"));
       Flags f = json_flags();
       f.positional.push_back(*title);
       set_value(f, "folder", folder);
       set_value(f, "tags", tags);
       set_value(f, "url", url);
       // dry_run maps to the dry-run switch; what the verb then prints without a JSON form is
       // filed by run_verb under composed.
       if (dry_run) f.switches.emplace_back("dry-run");
       // The body travels as the verb's standard input, not as a flag.
       return Invocation{std::move(f), std::move(*body)};
     },
     .array_key = "items"},
    {.name = "clip",
     .verb = "clip",
     .title = "Clip a web page",
     .description = "Fetch an http or https page and extract its article as Markdown with its metadata. "
                    "With write the clip is filed as a note in the vault (secrets redacted).",
     .input =
         [](const Verb&) {
           return object_schema(
               Json{{"url", str_schema("the page's http or https URL")},
                    {"write", Json{{"type", "boolean"}, {"description", "file the clip as a note"}}},
                    {"folder", kFolderArg},
                    {"tags", kTagsArg}},
               {"url"});
         },
     .output = clip_schema,
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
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
       Flags f = json_flags();
       f.positional.push_back(*url);
       if (write) f.switches.emplace_back("write");
       set_value(f, "folder", folder);
       set_value(f, "tags", tags);
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "items"},
    {.name = "extract",
     .verb = "extract",
     .title = "Extract an article from HTML",
     .description = "Extract the article of HTML you already have as Markdown with its metadata; never "
                    "fetches and never writes. url is the page's address, used to resolve its links.",
     .input =
         [](const Verb&) {
           return object_schema(
               Json{{"html", str_schema("the page's HTML")}, {"url", str_schema("the page's URL")}},
               {"html"});
         },
     .output = clip_schema,
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"html", "url"}));
       TRY_ARG(html, a.string("html", true));
       TRY_ARG(url, a.string("url", false));
       Flags f = json_flags();
       // html-file is set to "-", and the HTML is passed as the invocation's input text.
       f.values.emplace_back("html-file", "-");
       set_value(f, "url", url);
       return Invocation{std::move(f), std::move(*html)};
     },
     .array_key = "items"},
    {.name = "links",
     .verb = "links",
     .title = "Links between notes",
     .description = "The wiki links of one note and the notes linking to it (path), or every link that "
                    "points at no note (unresolved), or the notes nothing links to (orphans).",
     .input =
         [](const Verb&) {
           return object_schema(
               Json{{"path", str_schema("vault-relative path of a note")},
                    {"unresolved", Json{{"type", "boolean"}, {"description", "list links to missing notes"}}},
                    {"orphans", Json{{"type", "boolean"}, {"description", "list notes nothing links to"}}}});
         },
     .output = [] { return output_schema(Json::object()); },
     .build = [](const Json& j, const Verb& verb, const std::vector<fs::path>&) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"path", "unresolved", "orphans"}));
       TRY_ARG(path, a.string("path", false));
       TRY_ARG(unresolved, a.boolean("unresolved"));
       TRY_ARG(orphans, a.boolean("orphans"));
       Flags f = json_flags();
       if (path) f.positional.push_back(*path);
       // Each switch that is on must exist on this verb; otherwise the call fails naming the
       // switch.
       for (const auto& [on, name] : {std::pair{unresolved, "unresolved"}, std::pair{orphans, "orphans"}}) {
         if (!on) continue;
         if (!accepts_switch(verb, name))
           return std::unexpected(bad_argument(std::string("links has no ") + name));
         f.switches.emplace_back(name);
       }
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "links"},
    {.name = "tags",
     .verb = "tags",
     .title = "Tags in use",
     .description = "Every tag used in the vault, with how many notes carry it.",
     .input = [](const Verb&) { return object_schema(Json::object()); },
     .output = [] { return output_schema(Json::object()); },
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
       // A tool without arguments refuses any key it is given.
       TRY_OK(Arguments(j).only({}));
       return Invocation{json_flags(), std::nullopt};
     },
     .array_key = "tags"},
    {.name = "graph",
     .verb = "graph",
     .title = "Estate map",
     .description = "The curated estate map kept in the vault note concept/estate-map.md (groups, "
                    "members, links). With scan: the machine layer instead, the programs found under the "
                    "scan roots the server was started with, wired by their declared dependencies.",
     .input =
         [](const Verb&) {
           return object_schema(
               Json{{"scan", Json{{"type", "boolean"}, {"description", "scan the work trees instead"}}}});
         },
     .output = [] { return output_schema(Json::object()); },
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>& roots) -> Built {
       Arguments a(j);
       TRY_OK(a.only({"scan"}));
       TRY_ARG(scan, a.boolean("scan"));
       Flags f = json_flags();
       if (scan) {
         f.switches.emplace_back("scan");
         // With scan, each root the server was started with becomes one root value; without scan
         // the roots are ignored.
         for (const auto& r : roots) f.values.emplace_back("root", r.string());
       }
       return Invocation{std::move(f), std::nullopt};
     },
     .array_key = "items"},
    {.name = "doctor",
     .verb = "doctor",
     .title = "Vault health",
     .description = "Where the vault and its index are, how many notes each holds, and whether they "
                    "agree (drift means the index needs a rebuild).",
     .input = [](const Verb&) { return object_schema(Json::object()); },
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
     .build = [](const Json& j, const Verb&, const std::vector<fs::path>&) -> Built {
       TRY_OK(Arguments(j).only({}));
       return Invocation{json_flags(), std::nullopt};
     },
     .array_key = "items"},
};

// Splits on line feeds and drops empty lines, so "a\n\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    if (nl > start) lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Runs a verb's handler with its output captured, and shapes what it
// printed into a tool result.
mcp::ToolResult run_verb(const Verb& verb, const Binding& binding, Invocation inv, vault::HeldIndex& index,
                         const McpLog& log) {
  // The capture is given the input text and the shared index; what the handler prints is read back
  // from capture.out and capture.err.
  Capture capture(std::move(inv.input));
  capture.index = &index;
  // A placeholder until the handler returns. An exception becomes an internal-error outcome
  // instead of escaping the tool call.
  Outcome outcome = fail("", 1);
  try {
    outcome = verb.handler(inv.flags);
  } catch (const std::exception& e) {
    outcome = fail(std::string("internal error: ") + e.what(), 1);
  }
  mcp::ToolResult result;
  // Every line the verb wrote to standard error is logged as a warning, whether or not the verb
  // failed.
  for (const auto& line : lines_of(capture.err)) log("warning", line);
  if (!outcome) {
    result.is_error = true;
    result.text.push_back("vorna-quelm: " + outcome.error().message);
    return result;
  }
  // Trailing line feeds are dropped, and JSON is parsed only when a single line remains, so text
  // spanning several lines is never taken as JSON.
  std::string printed = capture.out;
  while (!printed.empty() && printed.back() == '\n') printed.pop_back();
  const Json parsed = printed.find('\n') == std::string::npos ? util::parse_untrusted(printed)
                                                              : Json(Json::value_t::discarded);
  // An object is the result itself and an array is wrapped under the binding's array_key. Anything
  // else, including text that fails to parse, is kept whole as composed, line feeds included.
  if (parsed.is_object()) {
    result.structured = parsed;
  } else if (parsed.is_array()) {
    result.structured = Json::object();
    result.structured[std::string(binding.array_key)] = parsed;
  } else {
    // Text the verb prints without a JSON form (a dry run's composed note).
    result.structured = Json::object();
    result.structured["composed"] = capture.out;
  }
  // The text content repeats the structured result as compact JSON, followed by the standard-error
  // lines.
  result.text.push_back(util::dump(result.structured));
  // Warnings (such as the redaction report) go along as text too.
  for (auto& line : lines_of(capture.err)) result.text.push_back(std::move(line));
  return result;
}

std::string resource_name(std::string_view rel) { return std::string(rel); }

}  // namespace

// Percent-encodes every byte except letters, digits and the listed marks. "/" is among those
// marks, so the path keeps its shape: "Raw/a b.md" becomes "vault:Raw/a%20b.md". Hex digits are
// upper-case.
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
  // Anything without the vault: prefix is not a vault URI.
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  std::string rel;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      rel += uri[i];
      continue;
    }
    // A "%" needs two hex digits after it: "a%2" and "a%zz" both give nullopt.
    if (i + 2 >= uri.size() || !std::isxdigit(static_cast<unsigned char>(uri[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      return std::nullopt;
    }
    // stoi reads the two digits as hex, so "%2F" yields "/". Decoding works byte by byte, and the
    // decoded path is not checked further here.
    rel += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return rel;
}

mcp::Handlers vault_mcp_handlers(std::vector<fs::path> scan_roots, McpLog log) {
  mcp::Handlers h;
  h.server_name = "vorna-quelm";
  h.server_version = "0.1.0";
  h.instructions =
      "A Markdown second-brain vault. Use `search` to find notes and `read` to open one; `note` captures "
      "text as a new note (secrets are redacted before writing); `clip` files a web page. Notes are also "
      "resources under vault: URIs.";
  // Shared pointers keep the roots, log and index alive in every tool's call lambda after this
  // function returns.
  auto roots = std::make_shared<const std::vector<fs::path>>(std::move(scan_roots));
  auto shared_log = std::make_shared<const McpLog>(std::move(log));
  // One index for every call the server answers, rather than an open per call.
  auto index = std::make_shared<vault::HeldIndex>(vault::index_path());
  for (const Binding& b : kBindings) {
    const Verb* verb = find_verb(b.verb);
    if (!verb) continue;
    mcp::Tool t;
    t.name = b.name;
    t.title = b.title;
    t.description = b.description;
    t.input_schema = b.input(*verb);
    t.output_schema = b.output();
    // b is captured by reference into kBindings, which lives for the whole program; verb points
    // into the verb table.
    t.call = [verb, &b, roots, index,
              shared_log](const Json& args) -> std::expected<mcp::ToolResult, CallError> {
      // Argument errors return before the verb runs. A verb that fails comes back instead as a
      // tool result marked as an error, not as a CallError.
      auto inv = b.build(args, *verb, *roots);
      if (!inv) return std::unexpected(inv.error());
      return run_verb(*verb, b, std::move(*inv), *index, *shared_log);
    };
    h.tools.push_back(std::move(t));
  }
  h.list_resources = [] {
    std::vector<mcp::Resource> list;
    // Listed afresh on each request, with one resource per note path, named by the path itself.
    for (const auto& rel : vault::note_paths(vault::vault_root())) {
      list.push_back({vault_uri(rel), resource_name(rel), "text/markdown"});
    }
    return list;
  };
  h.resource_templates.push_back({"vault:{+path}", "note",
                                  "A vault note by its vault-relative path, e.g. vault:Raw/some-note.md",
                                  "text/markdown"});
  h.read_resource = [](std::string_view uri) -> std::expected<mcp::ResourceText, CallError> {
    const auto rel = vault_path_of(uri);
    // A URI that is not vault: or holds a bad escape is invalid params; a note that cannot be read
    // is resource not found.
    if (!rel) return std::unexpected(CallError{mcp::kInvalidParams, "not a vault: URI"});
    auto text = vault::read_note(vault::vault_root(), *rel);
    if (!text) return std::unexpected(CallError{mcp::kResourceNotFound, text.error().display()});
    return mcp::ResourceText{std::string(uri), "text/markdown", std::move(*text)};
  };
  return h;
}

}  // namespace cli
