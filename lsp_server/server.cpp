/*
 * Answers Language Server Protocol messages for one notes vault. handle_body parses a message, and
 * handle routes it. Notifications keep the open buffers in open_ and the index current. Requests
 * must get past the initialize and shutdown checks, then go through dispatch to one handler each;
 * handle writes back the handler's value or error through writer_. Handlers read a note from open_
 * when the editor has it open and from disk otherwise. A save, or a change made outside the
 * editor, reindexes that note and republishes the diagnostics of every open buffer.
 */
#include "lsp_server/server.h"

#include <algorithm>

#include "app/daily.h"
#include "app/note.h"
#include "lsp_server/fuzzy.h"
#include "lsp_server/shortlist.h"
#include "lsp_server/uri.h"
#include "lsp_server/workspace.h"
#include "mcp/server.h"
#include "notefile/folder.h"
#include "notefile/links.h"
#include "notefile/markdown_links.h"
#include "notefile/slug.h"
#include "secrets/redact.h"
#include "store/links_query.h"
#include "store/reindex.h"
#include "store/tags_query.h"
#include "vault/move.h"

namespace lsp_server {

namespace {

using util::Json;

// Completion and symbol lists stop here; the client asks again as more is typed.
constexpr std::size_t kMaxItems = 100;

// LSP's kinds.
constexpr int kSymbolFile = 1;
constexpr int kSymbolString = 15;
constexpr int kSymbolKey = 20;
constexpr int kItemFile = 17;
constexpr int kItemReference = 18;
constexpr int kItemKeyword = 14;
constexpr int kItemFolder = 19;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;
constexpr int kMessageWarning = 2;
constexpr int kMessageInfo = 3;

Json position_json(Position p) { return Json{{"line", p.line}, {"character", p.character}}; }

Json range_json(const Range& r) {
  return Json{{"start", position_json(r.start)}, {"end", position_json(r.end)}};
}

Json range_json(std::string_view text, std::size_t begin, std::size_t end) {
  return range_json(range_of(text, begin, end));
}

Json zero_range() { return range_json(Range{}); }

// A missing key and a non-string value both give the empty string, which callers treat as absent.
std::string str(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::pair<int, std::string> invalid(std::string message) { return {mcp::kInvalidParams, std::move(message)}; }
std::pair<int, std::string> failed(std::string message) { return {kRequestFailed, std::move(message)}; }

// Walks the nested keys and is true only when the last one holds boolean true.
// {"workspace":{"workspaceEdit":{"documentChanges":true}}} passes; the same path holding a string
// or an object fails.
bool supports(const Json& caps, std::initializer_list<const char*> path) {
  const Json* at = &caps;
  for (const char* key : path) {
    if (!at->is_object()) return false;
    const auto it = at->find(key);
    if (it == at->end()) return false;
    at = &*it;
  }
  return at->is_boolean() && at->get<bool>();
}

// True only when workspace.workspaceEdit.resourceOperations is an array holding the string `op`.
bool has_resource_operation(const Json& caps, std::string_view op) {
  const auto ws = caps.find("workspace");
  if (ws == caps.end() || !ws->is_object()) return false;
  const auto edit = ws->find("workspaceEdit");
  if (edit == ws->end() || !edit->is_object()) return false;
  const auto ops = edit->find("resourceOperations");
  if (ops == edit->end() || !ops->is_array()) return false;
  return std::any_of(ops->begin(), ops->end(), [&](const Json& o) { return o.is_string() && o == op; });
}

// The note's text after its front matter and first-level title heading.
std::string_view body_of(std::string_view text) {
  // The search for the closing "\n---" starts at 3, so empty front matter ("---\n---\n") still
  // closes on the opening line's newline. Without a closing marker the text is kept whole; a
  // closing line with no newline after it leaves nothing.
  if (text.starts_with("---\n") || text.starts_with("---\r\n")) {
    const std::size_t end = text.find("\n---", 3);
    if (end != std::string_view::npos) {
      const std::size_t lf = text.find('\n', end + 1);
      text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    }
  }
  return text;
}

// Gathers up to `wanted` lines. Blank lines and "# " title lines are skipped and do not count, and
// a trailing carriage return is dropped from each line.
std::string first_lines(std::string_view text, int wanted) {
  std::string out;
  text = body_of(text);
  while (!text.empty() && wanted > 0) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with("# ")) continue;
    out += line;
    out += '\n';
    --wanted;
  }
  return out;
}

// Headings match when their normalized link names are equal, so the same rule applies as for a
// link's heading part.
bool same_heading(std::string_view a, std::string_view b) {
  return notefile::normalize_link_name(a) == notefile::normalize_link_name(b);
}

// "a/b/n.md" gives "a/b"; a root-level "n.md" gives the empty string.
std::string parent_dir(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

// A path as a Markdown link destination: characters that would end or
// confuse it percent-encoded.
std::string link_destination(std::string_view path) {
  // Each listed byte, and every control byte, becomes a percent sign and two upper-case hex
  // digits: a space becomes "%20". Bytes above 127 pass through unchanged.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '%' || c == '#') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// The sortText keeping an item at its place in the list.
std::string sort_text(std::size_t place) {
  // Pads the number to five digits, e.g. 7 becomes "00007", so comparing the strings gives the
  // numeric order.
  std::string sort = std::to_string(place);
  sort.insert(0, 5 - std::min<std::size_t>(sort.size(), 5), '0');
  return sort;
}

// `path` (vault-relative) as seen from the directory `from` (vault-relative,
// empty for the root), written into `out`: what lexical_relative gives for
// such paths, without building path objects for every note.
void relative_path(std::string_view from, std::string_view path, std::string& out) {
  out.clear();
  // The directories the two share, whole components only.
  std::size_t common = 0;  // bytes of `path` shared, up to and with a slash
  std::size_t at = 0;
  while (at < from.size()) {
    std::size_t end = from.find('/', at);
    if (end == std::string_view::npos) end = from.size();
    const std::string_view part = from.substr(at, end - at);
    // The size check comes first so that path[end] stays in range; a component only counts when
    // the path has a slash right after it.
    if (path.size() <= end || path.substr(at, end - at) != part || path[end] != '/') break;
    common = end + 1;
    at = end + 1;
  }
  // One "../" for every directory of `from` left over.
  for (std::size_t i = common; i < from.size(); ++i) {
    // A "../" is added at the start of each leftover component. For from "a/b" and path
    // "a/c/n.md", only "a/" is shared (common is 2), "b" is left over, and the result is
    // "../c/n.md".
    if (i == common || from[i - 1] == '/') out += "../";
  }
  out += path.substr(common);
}

// A finished item with the score it was ranked by.
struct Ranked {
  int score;
  Json item;
};

// The best items, best first, each with a sortText keeping that order.
Json best_items(std::vector<Ranked> ranked) {
  // The sort is stable, so items with equal scores keep the order they were found in.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  if (ranked.size() > kMaxItems) ranked.resize(kMaxItems);
  Json items = Json::array();
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    // The place is written after the cut, so the numbers run 0 to 99 with no gaps.
    ranked[i].item["sortText"] = sort_text(i);
    items.push_back(std::move(ranked[i].item));
  }
  return items;
}

}  // namespace

// vault_ first serves the configured places; initialize may replace it once the client names its
// workspace folders.
Server::Server(app::Places places, Writer writer)
    : configured_(std::move(places)),
      vault_(std::make_unique<VaultView>(configured_)),
      writer_(std::move(writer)) {}

void Server::notify(const std::string& method, const Json& params) {
  writer_(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// The reply has a null id because there is no request id to answer when the message could not be
// read.
void Server::reject(int code, std::string_view message) {
  writer_(Json{
      {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", code}, {"message", std::string(message)}}}});
}

void Server::handle_body(std::string_view body) {
  // Text that is not JSON gives a discarded value rather than an exception, and a parse error is
  // reported.
  const Json message = util::parse_untrusted(body);
  if (message.is_discarded()) {
    reject(mcp::kParseError, "parse error: not a JSON message");
    return;
  }
  handle(message);
}

void Server::handle(const Json& message) {
  if (!message.is_object()) {
    reject(mcp::kInvalidRequest, "invalid request: a message is one JSON object");
    return;
  }
  // A message without a method string is dropped, so the reply to the watcher registration sent on
  // initialized needs no handling.
  const auto method_it = message.find("method");
  const auto id_it = message.find("id");
  if (method_it == message.end() || !method_it->is_string()) return;  // a response to our request, or junk
  const std::string method = method_it->get<std::string>();
  // Params that are neither an object nor an array are replaced by an empty object, so every
  // handler can call find on them.
  Json params = Json::object();
  if (const auto p = message.find("params"); p != message.end() && (p->is_object() || p->is_array()))
    params = *p;

  // Notifications never get a reply. Before initialize, or after shutdown, every notification
  // except exit is dropped.
  if (id_it == message.end()) {
    if (method == "exit") {
      // The status is 0 only when shutdown came first; an exit without a shutdown gives 1.
      exit_status_ = shut_down_ ? 0 : 1;
    } else if (!initialized_ || shut_down_) {
      return;
    } else if (method == "initialized") {
      // Ask to be told of note files changed outside the editor.
      writer_(Json{{"jsonrpc", "2.0"},
                   {"id", "vorna-watch"},
                   {"method", "client/registerCapability"},
                   {"params",
                    {{"registrations",
                      Json::array({{{"id", "vorna-watch"},
                                    {"method", "workspace/didChangeWatchedFiles"},
                                    {"registerOptions",
                                     {{"watchers", Json::array({{{"globPattern", "**/*.md"}}})}}}}})}}}});
    } else if (method == "textDocument/didOpen") {
      did_open(params);
    } else if (method == "textDocument/didChange") {
      did_change(params);
    } else if (method == "textDocument/didClose") {
      did_close(params);
    } else if (method == "textDocument/didSave") {
      did_save(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
      did_change_watched(params);
    }
    return;
  }
  // The id is echoed back unchanged, whatever JSON type the client used.
  const Json& id = *id_it;
  Result result;
  // A second initialize is refused, and the vault chosen by the first one stays.
  if (method == "initialize") {
    if (initialized_) {
      result =
          std::unexpected(std::pair{kInvalidRequestState, std::string("initialize was already received")});
    } else {
      result = initialize(params);
    }
  } else if (!initialized_) {
    result = std::unexpected(std::pair{kServerNotInitialized, std::string("the server is not initialized")});
  } else if (shut_down_) {
    result = std::unexpected(std::pair{kInvalidRequestState, std::string("the server is shutting down")});
  } else {
    result = dispatch(method, params);
  }
  if (result) {
    writer_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(*result)}});
  } else {
    writer_(Json{{"jsonrpc", "2.0"},
                 {"id", id},
                 {"error", {{"code", result.error().first}, {"message", result.error().second}}}});
  }
}

// Called only when the server is initialized and not shut down. After shutdown, handle refuses
// every later request.
Server::Result Server::dispatch(const std::string& method, const Json& params) {
  if (method == "shutdown") {
    shut_down_ = true;
    return Json(nullptr);
  }
  if (method == "textDocument/documentSymbol") return document_symbols(params);
  if (method == "workspace/symbol") return workspace_symbols(params);
  if (method == "textDocument/completion") return completion(params);
  if (method == "textDocument/definition") return definition(params);
  if (method == "textDocument/references") return references(params);
  if (method == "textDocument/hover") return hover(params);
  if (method == "textDocument/codeAction") return code_actions(params);
  if (method == "textDocument/rename") return rename(params);
  if (method == "workspace/executeCommand") return execute_command(params);
  return std::unexpected(std::pair{mcp::kMethodNotFound, "method not found: " + method});
}

namespace {

// The workspace folders a client names: workspaceFolders, else rootUri,
// else the older rootPath.
std::vector<std::filesystem::path> workspace_folders(const Json& params) {
  // A workspaceFolders array wins even when none of its entries gives a path. rootPath is only
  // used when it is absolute.
  std::vector<std::filesystem::path> out;
  if (const auto folders = params.find("workspaceFolders"); folders != params.end() && folders->is_array()) {
    for (const Json& f : *folders) {
      if (!f.is_object()) continue;
      if (auto path = path_of_uri(str(f, "uri"))) out.push_back(std::move(*path));
    }
    return out;
  }
  if (auto path = path_of_uri(str(params, "rootUri"))) {
    out.push_back(std::move(*path));
  } else if (const std::string root = str(params, "rootPath"); !root.empty() && root.front() == '/') {
    out.emplace_back(root);
  }
  return out;
}

}  // namespace

Json Server::initialize(const Json& params) {
  // The flag is set first, so nothing in this call can leave the server uninitialized.
  initialized_ = true;
  const WorkspaceVault served = choose_vault(configured_, workspace_folders(params));
  // The view is rebuilt only when the chosen vault's root or index differs from the configured
  // one.
  if (served.places.vault_root != configured_.vault_root ||
      served.places.index_path != configured_.index_path) {
    vault_ = std::make_unique<VaultView>(served.places);
    // No command keeps this index current while the editor is away: bring
    // it up to date with the vault's files (only what changed is read).
    if (auto index = vault_->index()) {
      // The catch-up's result is not checked, so a failed reindex does not stop initialization.
      [[maybe_unused]] const auto caught_up = store::reindex(vault_->root(), **index, true);
    }
  }
  // Each line about how the vault was chosen goes to the client's log.
  for (const std::string& note : served.notes)
    notify("window/logMessage", {{"type", kMessageInfo}, {"message", note}});
  if (served.others) {
    notify("window/showMessage",
           {{"type", kMessageWarning},
            {"message", "vorna-quelm serves one vault: " + served.notes.front() +
                            "; the other workspace folders' vaults are not served (see the log)"}});
  }
  // Without capabilities, every check below sees an empty object and comes out false.
  const Json caps = params.contains("capabilities") ? params["capabilities"] : Json::object();
  document_changes_ = supports(caps, {"workspace", "workspaceEdit", "documentChanges"});
  rename_files_ = has_resource_operation(caps, "rename");
  create_files_ = has_resource_operation(caps, "create");
  // Resource operations are written only in documentChanges: a client that
  // lists them (Neovim 0.7 does, without saying documentChanges) reads those.
  document_changes_ = document_changes_ || rename_files_ || create_files_;
  // Change kind 1 is full-document sync, so each didChange carries the whole text. includeText
  // false means that did_save reads the text from open_ or from disk.
  Json capabilities = {
      {"positionEncoding", "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
      {"completionProvider", {{"triggerCharacters", Json::array({"[", "(", "#", "/"})}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"codeActionProvider", true},
      {"renameProvider", true},
      {"executeCommandProvider",
       {{"commands", Json::array({std::string(kDailyCommand), std::string(kCaptureCommand)})}}},
  };
  return Json{{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "vorna-quelm"}}}};
}

// The URI is built from the vault's absolute path for the note.
std::string Server::uri_of(std::string_view rel) const { return uri_of_path(vault_->absolute(rel)); }

std::string Server::text_of(const std::string& rel) {
  // The editor's unsaved buffer takes precedence. A note that is not open and cannot be read gives
  // the empty string.
  if (const auto it = open_.find(uri_of(rel)); it != open_.end()) return it->second;
  return vault_->read(rel).value_or("");
}

// Gives nothing when textDocument is missing or its URI is not a file path. For a file outside the
// vault, rel is empty; its text still comes from open_ if it is open, but it is never read from
// disk.
std::optional<Server::Doc> Server::document(const Json& params) {
  const auto td = params.find("textDocument");
  if (td == params.end() || !td->is_object()) return std::nullopt;
  Doc doc;
  doc.uri = str(*td, "uri");
  const auto path = path_of_uri(doc.uri);
  if (!path) return std::nullopt;
  doc.rel = vault_->relative(*path).value_or("");
  if (const auto it = open_.find(doc.uri); it != open_.end()) {
    doc.text = it->second;
  } else if (!doc.rel.empty()) {
    doc.text = vault_->read(doc.rel).value_or("");
  }
  return doc;
}

void Server::did_open(const Json& params) {
  const auto td = params.find("textDocument");
  if (td == params.end() || !td->is_object()) return;
  const std::string uri = str(*td, "uri");
  // Storing the text comes before publishing, because publish_diagnostics reads the buffer from
  // open_.
  open_[uri] = str(*td, "text");
  publish_diagnostics(uri);
}

void Server::did_change(const Json& params) {
  const auto td = params.find("textDocument");
  const auto changes = params.find("contentChanges");
  if (td == params.end() || changes == params.end() || !changes->is_array() || changes->empty()) return;
  const std::string uri = str(*td, "uri");
  // Under full sync, the last change holds the whole text; earlier changes in the same message are
  // superseded.
  open_[uri] = str(changes->back(), "text");
  publish_diagnostics(uri);
}

void Server::did_close(const Json& params) {
  const auto td = params.find("textDocument");
  if (td == params.end() || !td->is_object()) return;
  // After closing, text_of falls back to the file on disk for this note.
  open_.erase(str(*td, "uri"));
}

void Server::refresh(const std::string& rel) {
  // A note that cannot be read again keeps its old rows; the next save or
  // reindex tries again.
  if (auto index = vault_->index()) {
    [[maybe_unused]] const auto refreshed = store::reindex_one(vault_->root(), **index, rel);
  }
  // Invalidation runs even when the index could not be opened.
  vault_->invalidate();
}

void Server::did_save(const Json& params) {
  const auto doc = document(params);
  // Saves of files outside the vault are ignored.
  if (!doc || doc->rel.empty()) return;
  refresh(doc->rel);
  // Every open buffer is rechecked, because a saved note can make links in other notes resolve or
  // dangle.
  for (const auto& [uri, text] : open_) publish_diagnostics(uri);
}

void Server::did_change_watched(const Json& params) {
  const auto changes = params.find("changes");
  if (changes == params.end() || !changes->is_array()) return;
  for (const Json& change : *changes) {
    if (!change.is_object()) continue;
    const auto path = path_of_uri(str(change, "uri"));
    if (!path) continue;
    // A change is only refreshed when it lies inside the vault and path_stem accepts its path.
    if (const auto rel = vault_->relative(*path); rel && notefile::path_stem(*rel)) refresh(*rel);
  }
  for (const auto& [uri, text] : open_) publish_diagnostics(uri);
}

void Server::publish_diagnostics(const std::string& uri) {
  const auto it = open_.find(uri);
  // Only open buffers get diagnostics.
  if (it == open_.end()) return;
  const std::string& text = it->second;
  const auto path = path_of_uri(uri);
  const std::string rel = path ? vault_->relative(*path).value_or("") : std::string();
  Json diagnostics = Json::array();
  // Link checks need a vault-relative path; the key scan below also runs for files outside the
  // vault.
  if (!rel.empty()) {
    for (const DocLink& link : document_links(text)) {
      if (link.target.empty()) continue;
      const auto target = vault_->resolve(rel, link);
      // A failed lookup stops the link checks for this buffer, but the key scan still runs.
      if (!target) break;
      if (target->empty()) {
        diagnostics.push_back({{"range", range_json(text, link.begin, link.end)},
                               {"severity", kSeverityWarning},
                               {"source", "vorna-quelm"},
                               {"code", "dangling-link"},
                               {"message", "no note answers to \"" + link.target + "\""},
                               {"data", {{"name", link.target}}}});
        continue;
      }
      // Only wiki links by name can be ambiguous; other link kinds are skipped here.
      if (link.kind != DocLink::Kind::Wiki) continue;
      const auto answering = vault_->answering(link.target);
      if (answering && answering->size() > 1) {
        std::string others;
        // The first answering note is the one linked; the rest are listed. For notes a, b and c
        // the message reads "names 3 notes; the link leads to a, not to b, c".
        for (std::size_t i = 1; i < answering->size(); ++i) others += (i > 1 ? ", " : "") + (*answering)[i];
        diagnostics.push_back(
            {{"range", range_json(text, link.begin, link.end)},
             {"severity", kSeverityInformation},
             {"source", "vorna-quelm"},
             {"code", "ambiguous-link"},
             {"message", "\"" + link.target + "\" names " + std::to_string(answering->size()) +
                             " notes; the link leads to " + answering->front() + ", not to " + others}});
      }
    }
  }
  // Lines holding a key: named by the key's label, never by the key.
  static const secrets::SecretRedactor redactor;
  // The scan goes line by line, and a diagnostic covers the line from its start to just before its
  // newline.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    const auto redacted = redactor.redact(std::string_view(text).substr(at, lf - at));
    if (!redacted.hits.empty()) {
      std::string labels;
      for (const auto& hit : redacted.hits) {
        // Each label is listed once, even when one line holds several keys of the same kind.
        if (labels.find(hit.name) == std::string::npos) labels += (labels.empty() ? "" : ", ") + hit.name;
      }
      diagnostics.push_back({{"range", range_json(text, at, lf)},
                             {"severity", kSeverityWarning},
                             {"source", "vorna-quelm"},
                             {"code", "key"},
                             {"message", "this line holds a key (" + labels +
                                             "); this is replaced with a placeholder when saved"}});
    }
    // At the last line lf equals the size, so the loop ends; text ending in a newline adds no
    // empty line.
    at = lf + 1;
  }
  // An empty array is still published, which clears diagnostics sent earlier for this URI.
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", std::move(diagnostics)}});
}

Server::Result Server::document_symbols(const Json& params) {
  const auto doc = document(params);
  if (!doc) return std::unexpected(invalid("textDocument.uri is not a file URI"));
  // Headings nest under the nearest heading of a higher level before them.
  Json root = Json::array();
  // Entries on the stack are an open heading's level and its JSON node.
  std::vector<std::pair<int, Json*>> stack;
  for (const Heading& h : headings(doc->text)) {
    while (!stack.empty() && stack.back().first >= h.level) stack.pop_back();
    // A push only ever goes into the children of the stack's top, or into root when the stack is
    // empty. No array that holds a stacked node ever grows, so the stacked pointers stay valid.
    Json& into = stack.empty() ? root : (*stack.back().second)["children"];
    const Json range = range_json(doc->text, h.begin, h.end);
    // The detail holds one '#' per level; a level-3 heading shows "###".
    into.push_back({{"name", h.text.empty() ? std::string("(untitled)") : h.text},
                    {"detail", std::string(static_cast<std::size_t>(h.level), '#')},
                    {"kind", kSymbolString},
                    {"range", range},
                    {"selectionRange", range},
                    {"children", Json::array()}});
    stack.emplace_back(h.level, &into.back());
  }
  return root;
}

Server::Result Server::workspace_symbols(const Json& params) {
  const std::string query = str(params, "query");
  auto notes = vault_->notes();
  if (!notes) return std::unexpected(failed(notes.error().display()));
  std::vector<Ranked> ranked;
  auto symbol = [&](const std::string& name, int kind, const std::string& rel, const Json& range,
                    const std::string& container) {
    const auto score = fuzzy_score(query, name);
    // Names that fuzzy_score gives no score for are left out.
    if (!score) return;
    Json s = {{"name", name}, {"kind", kind}, {"location", {{"uri", uri_of(rel)}, {"range", range}}}};
    if (!container.empty()) s["containerName"] = container;
    ranked.push_back({*score, std::move(s)});
  };
  for (const NoteEntry& note : **notes) {
    // Titles are listed as files with their folder as container; aliases are listed as keys under
    // their note's title.
    symbol(note.title, kSymbolFile, note.path, zero_range(), note.folder);
    for (const std::string& alias : note.aliases)
      symbol(alias, kSymbolKey, note.path, zero_range(), note.title);
  }
  // Headings of the notes the words find (reading every note would not scale).
  if (!query.empty()) {
    if (auto index = vault_->index()) {
      // Only up to 50 search hits are read for headings. A search that fails simply adds no
      // headings.
      if (auto hits = (*index)->search(query, 50)) {
        for (const store::Hit& hit : *hits) {
          const std::string text = text_of(hit.path);
          for (const Heading& h : headings(text)) {
            symbol(h.text, kSymbolString, hit.path, range_json(text, h.begin, h.end), hit.title);
          }
        }
      }
    }
  }
  Json out = best_items(std::move(ranked));
  // The sortText that best_items adds is not a symbol field, so it is removed; the list keeps
  // best-first order.
  for (Json& s : out) s.erase("sortText");
  return out;
}

Server::Result Server::completion(const Json& params) {
  const auto doc = document(params);
  if (!doc) return std::unexpected(invalid("textDocument.uri is not a file URI"));
  const auto pos = params.find("position");
  if (pos == params.end() || !pos->is_object()) return std::unexpected(invalid("position is required"));
  // A missing line or character counts as 0.
  const std::size_t offset = offset_of(doc->text, {pos->value("line", 0), pos->value("character", 0)});
  const auto site = completion_site(doc->text, offset);
  // Outside a completion site, an empty and complete list is returned.
  if (!site) return Json{{"isIncomplete", false}, {"items", Json::array()}};
  // Each item replaces the text from the site's start up to the cursor.
  const Json edit_range = range_json(doc->text, site->begin, offset);
  auto item = [&](const std::string& label, int kind, const std::string& detail, const std::string& insert,
                  const std::string& match) {
    return Json{{"label", label},
                {"kind", kind},
                {"detail", detail},
                {"filterText", match},
                {"textEdit", {{"range", edit_range}, {"newText", insert}}}};
  };
  // Every candidate is scored; items are made for the best only.
  Shortlist shortlist(kMaxItems);
  // `source` is an index into the list this kind of site scores; `part` says which name of a note.
  auto consider = [&](std::string_view match, std::size_t source, std::uint32_t part = 0) {
    if (const auto score = fuzzy_score(site->typed, match))
      shortlist.consider(*score, static_cast<std::uint32_t>(source), part);
  };
  std::function<Json(const Candidate&)> build;
  const std::vector<NoteEntry>* notes = nullptr;
  // Notes are loaded only for the two kinds that complete note names or paths.
  if (site->kind == CompletionSite::Kind::WikiName || site->kind == CompletionSite::Kind::MarkdownPath) {
    auto loaded = vault_->notes();
    if (!loaded) return std::unexpected(failed(loaded.error().display()));
    notes = *loaded;
  }
  std::vector<Heading> heads;
  std::string heads_of;
  std::vector<store::TagCount> tags;
  std::string relative;
  // The current note's directory, which Markdown paths are written relative to.
  const std::string from = parent_dir(doc->rel);
  switch (site->kind) {
    case CompletionSite::Kind::WikiName: {
      // Each note's title, aliases and path, in that order; when something
      // is typed, only the names with a word starting with its first letter.
      auto note_names = [&](std::uint32_t i, auto&& each) {
        // Parts follow VaultView::name_part: 0 is the title, 1 the path, and 2 onward the aliases.
        const NoteEntry& note = (*notes)[i];
        each(0);
        for (std::uint32_t a = 0; a < note.aliases.size(); ++a) each(2 + a);
        each(1);
      };
      // When nothing but spaces has been typed, every name of every note is scored.
      const std::size_t first = site->typed.find_first_not_of(' ');
      if (first == std::string::npos) {
        for (std::uint32_t i = 0; i < notes->size(); ++i)
          note_names(i,
                     [&](std::uint32_t part) { consider(VaultView::name_part((*notes)[i], part), i, part); });
      } else {
        // A name missing any bit of the typed mask cannot match, so it is skipped before scoring.
        // Typed "tn" passes over a name with no 'n'.
        const std::uint64_t typed = NameIndex::letter_mask(site->typed.substr(first));
        const NameIndex& names = vault_->names();
        // The bucket is chosen by the first typed byte that is not a space.
        for (const NameIndex::Name& n : names.starting(site->typed[first])) {
          if ((typed & ~n.letters) != 0) continue;
          // The stored names are already folded, so folded_fuzzy_score gives the same score as
          // fuzzy_score on the original name.
          if (const auto score = folded_fuzzy_score(site->typed, names.folded(n)))
            shortlist.consider(*score, n.note, n.part);
        }
      }
      build = [&](const Candidate& c) {
        const NoteEntry& note = (*notes)[c.source];
        const std::string& name = VaultView::name_part(note, c.part);
        // Titles show as files, paths as folders and aliases as references.
        const int kind = c.part == 0 ? kItemFile : c.part == 1 ? kItemFolder : kItemReference;
        return item(name, kind, note.folder, name, name);
      };
      break;
    }
    case CompletionSite::Kind::WikiHeading: {
      // The heading completion's note name is resolved the same way a written wiki link would be.
      DocLink link{.kind = DocLink::Kind::Wiki, .target = site->note, .heading = {}, .begin = 0, .end = 0};
      auto target = vault_->resolve(doc->rel, link);
      // When no note is found, nothing is considered, so the shortlist stays empty and the unset
      // build is never called.
      if (!target || target->empty()) break;
      heads_of = *target;
      // The current note's own headings come from its unsaved text.
      heads = headings(*target == doc->rel ? doc->text : text_of(*target));
      for (std::size_t i = 0; i < heads.size(); ++i) consider(heads[i].text, i);
      build = [&](const Candidate& c) {
        const std::string& h = heads[c.source].text;
        return item(h, kItemReference, heads_of, h, h);
      };
      break;
    }
    case CompletionSite::Kind::MarkdownPath: {
      for (std::size_t i = 0; i < notes->size(); ++i) {
        // The `relative` buffer is reused for every note, so build works out the path again for
        // each item it keeps.
        relative_path(from, (*notes)[i].path, relative);
        consider(relative, i);
      }
      build = [&](const Candidate& c) {
        const NoteEntry& note = (*notes)[c.source];
        relative_path(from, note.path, relative);
        // Only the inserted text is percent-encoded; the label and filter keep the plain path.
        return item(relative, kItemFile, note.folder, link_destination(relative), relative);
      };
      break;
    }
    case CompletionSite::Kind::Tag: {
      auto index = vault_->index();
      if (!index) return std::unexpected(failed(index.error().display()));
      auto counts = store::tag_counts(**index);
      if (!counts) return std::unexpected(failed(counts.error().display()));
      tags = std::move(*counts);
      for (std::size_t i = 0; i < tags.size(); ++i) consider(tags[i].tag, i);
      build = [&](const Candidate& c) {
        const store::TagCount& t = tags[c.source];
        // The detail gives the number of notes, e.g. "1 note" or "3 notes".
        return item(t.tag, kItemKeyword, std::to_string(t.notes) + (t.notes == 1 ? " note" : " notes"), t.tag,
                    t.tag);
      };
      break;
    }
  }
  // Whether candidates were dropped feeds isIncomplete.
  const bool more = shortlist.cut();
  Json items = Json::array();
  for (const Candidate& c : shortlist.best()) {
    items.push_back(build(c));
    items.back()["sortText"] = sort_text(items.size() - 1);
  }
  // Wiki name lists are always marked incomplete, so the client asks again as typing goes on
  // instead of filtering a list built for other typed text.
  return Json{{"isIncomplete", more || site->kind == CompletionSite::Kind::WikiName},
              {"items", std::move(items)}};
}

// Only a document inside the vault gets a link and a target. An empty target means the link
// reaches no note, and a failed lookup fails the whole request.
std::expected<Server::Cursor, std::pair<int, std::string>> Server::cursor(const Json& params) {
  auto doc = document(params);
  const auto pos = params.find("position");
  if (!doc || pos == params.end() || !pos->is_object())
    return std::unexpected(invalid("textDocument and position are required"));
  Cursor at{std::move(*doc), 0, std::nullopt, {}};
  at.offset = offset_of(at.doc.text, {pos->value("line", 0), pos->value("character", 0)});
  if (at.doc.rel.empty()) return at;
  at.link = link_at(at.doc.text, at.offset);
  if (at.link) {
    auto target = vault_->resolve(at.doc.rel, *at.link);
    if (!target) return std::unexpected(failed(target.error().display()));
    at.target = std::move(*target);
  }
  return at;
}

Server::Result Server::definition(const Json& params) {
  const auto at = cursor(params);
  if (!at) return std::unexpected(at.error());
  // A dangling link has no destination, so null is returned.
  if (!at->link || at->target.empty()) return Json(nullptr);
  Json range = zero_range();
  // The first heading with an equal normalized name wins. Without a match, the range stays at the
  // start of the note.
  if (!at->link->heading.empty()) {
    const std::string text = at->target == at->doc.rel ? at->doc.text : text_of(at->target);
    for (const Heading& h : headings(text)) {
      if (same_heading(h.text, at->link->heading)) {
        range = range_json(text, h.begin, h.end);
        break;
      }
    }
  }
  return Json{{"uri", uri_of(at->target)}, {"range", std::move(range)}};
}

Server::Result Server::references(const Json& params) {
  const auto at = cursor(params);
  if (!at) return std::unexpected(at.error());
  if (at->doc.rel.empty()) return Json::array();
  // With no link under the cursor, the current note itself is the target.
  std::string target = at->doc.rel;
  std::string heading;
  if (at->link) {
    if (at->target.empty()) return Json::array();
    target = at->target;
    heading = at->link->heading;
  } else {
    // On a heading below the title: the links to that heading.
    for (const Heading& h : headings(at->doc.text)) {
      // Level 1 is excluded, so a cursor on the title asks for every link to the note.
      if (at->offset >= h.begin && at->offset <= h.end && h.level > 1) heading = h.text;
    }
  }
  auto index = vault_->index();
  if (!index) return std::unexpected(failed(index.error().display()));
  auto links = store::note_links(**index, target);
  if (!links) return std::unexpected(failed(links.error().display()));
  std::vector<std::string> sources;
  for (const store::Backlink& b : links->backlinks) {
    // The same path is only dropped when it repeats back to back in the backlink list.
    if (sources.empty() || sources.back() != b.path) sources.push_back(b.path);
  }
  Json out = Json::array();
  for (const std::string& src : sources) {
    // Each source is read and its links resolved again, so the returned ranges fit the text as it
    // is now, unsaved buffers included.
    const std::string text = text_of(src);
    for (const DocLink& l : document_links(text)) {
      // With no heading asked for, every link to the target counts, including links that point to
      // one of its headings.
      if (!heading.empty() && !same_heading(l.heading, heading)) continue;
      auto to = vault_->resolve(src, l);
      if (to && *to == target)
        out.push_back({{"uri", uri_of(src)}, {"range", range_json(text, l.begin, l.end)}});
    }
  }
  return out;
}

Server::Result Server::hover(const Json& params) {
  const auto at = cursor(params);
  if (!at) return std::unexpected(at.error());
  if (!at->link) return Json(nullptr);
  const std::string& target = at->target;
  std::string value;
  // A dangling link hovers with the name that was not found.
  if (target.empty()) {
    value = "no note answers to \"" + at->link->target + "\"";
  } else {
    const std::string title = vault_->title(target).value_or(target);
    // The two spaces before the newline make a Markdown line break between the title and the path.
    value = "**" + title + "**  \n`" + target + "`\n";
    const auto tags = vault_->tags(target);
    if (!tags.empty()) {
      value += "\n";
      for (std::size_t i = 0; i < tags.size(); ++i) value += (i ? " #" : "#") + tags[i];
      value += "\n";
    }
    // Up to five body lines follow, without the front matter, title lines or blank lines.
    const std::string lines = first_lines(text_of(target), 5);
    if (!lines.empty()) value += "\n" + lines;
  }
  return Json{{"contents", {{"kind", "markdown"}, {"value", value}}},
              {"range", range_json(at->doc.text, at->link->begin, at->link->end)}};
}

Server::Result Server::code_actions(const Json& params) {
  const auto context = params.find("context");
  Json actions = Json::array();
  // Without a context or its diagnostics, no actions are offered.
  if (context == params.end() || !context->is_object() || !context->contains("diagnostics")) return actions;
  for (const Json& d : (*context)["diagnostics"]) {
    // Only the dangling-link diagnostics that publish_diagnostics made, with their data, lead to
    // an action.
    if (!d.is_object() || str(d, "code") != "dangling-link" || !d.contains("data")) continue;
    const std::string name = str(d["data"], "name");
    if (name.empty()) continue;
    // The new note goes into the Inbox folder under the slug of the missing name.
    const std::string rel =
        std::string(notefile::folder_dir(notefile::Folder::Inbox)) + "/" + notefile::slug(name) + ".md";
    Json action = {{"title", "Create the note \"" + name + "\""}, {"kind", "quickfix"}, {"diagnostics", {d}}};
    // A client able to create files gets the create and the title insertion as one edit; any other
    // client gets the capture command with the same title and body.
    if (document_changes_ && create_files_) {
      const std::string uri = uri_of(rel);
      action["edit"] = {
          {"documentChanges",
           Json::array(
               {{{"kind", "create"}, {"uri", uri}, {"options", {{"ignoreIfExists", true}}}},
                {{"textDocument", {{"uri", uri}, {"version", nullptr}}},
                 {"edits", Json::array({{{"range", zero_range()}, {"newText", "# " + name + "\n"}}})}}})}};
    } else {
      action["command"] = {{"title", "Create the note"},
                           {"command", std::string(kCaptureCommand)},
                           {"arguments", Json::array({{{"title", name}, {"body", "# " + name + "\n"}}})}};
    }
    actions.push_back(std::move(action));
  }
  return actions;
}

Server::Result Server::rename(const Json& params) {
  const std::string new_name = str(params, "newName");
  // An empty newName is refused before the cursor is looked up.
  if (new_name.empty()) return std::unexpected(invalid("textDocument, position and newName are required"));
  const auto at = cursor(params);
  if (!at) {
    // Missing parameters are reported with the message that names newName too.
    if (at.error().first == mcp::kInvalidParams)
      return std::unexpected(invalid("textDocument, position and newName are required"));
    return std::unexpected(at.error());
  }
  if (at->doc.rel.empty()) return std::unexpected(failed("the document is not a note of the vault"));
  // The answer ends with a file rename, which can only be sent in documentChanges.
  if (!document_changes_ || !rename_files_) {
    return std::unexpected(
        failed("this client cannot rename files (workspaceEdit.resourceOperations has no \"rename\"); use "
               "`vorna-quelm mv`"));
  }
  std::string from;
  bool retitle = false;
  if (at->link) {
    if (at->target.empty()) return std::unexpected(failed("no note answers to \"" + at->link->target + "\""));
    from = at->target;
  } else if (const auto title = title_line(at->doc.text);
             title && at->offset >= title->first && at->offset <= title->second) {
    from = at->doc.rel;
    retitle = true;
  } else {
    return std::unexpected(failed("rename works on a link or on the note's title"));
  }
  std::string to = new_name;
  // A new name without a slash stays in the source's directory: "Plan" for "notes/a.md" becomes
  // "notes/Plan", then "notes/Plan.md".
  if (to.find('/') == std::string::npos) {
    const std::string dir = parent_dir(from);
    to = (dir.empty() ? "" : dir + "/") + to;
  }
  if (!notefile::names_markdown_file(to)) to += ".md";
  auto index = vault_->index();
  if (!index) return std::unexpected(failed(index.error().display()));
  auto plan = vault::plan_move(vault_->root(), **index, from, to);
  if (!plan) return std::unexpected(failed(plan.error().display()));

  // The new texts by path; a retitled note's links by its old title follow it.
  std::map<std::string, std::string> texts;
  // These are the new texts plan_move wrote for the notes whose links point at the moved note.
  for (const vault::NoteRewrite& r : plan->rewrites) texts[r.path] = r.text;
  std::string moved = plan->moved_text;
  if (retitle) {
    const std::string old_title = vault_->title(from).value_or("");
    // The new title is the new name's stem, so both "Ideas/Plan.md" and "Plan" give "Plan".
    const std::string title = std::filesystem::path(new_name).stem().string();
    if (const auto moved_line = title_line(moved)) {
      const std::string_view l =
          std::string_view(moved).substr(moved_line->first, moved_line->second - moved_line->first);
      // A title held as a front matter key is rewritten as that key; otherwise it is written as a
      // heading.
      const std::string prefix = l.starts_with("title:") ? "title: " : "# ";
      moved.replace(moved_line->first, moved_line->second - moved_line->first, prefix + title);
    }
    // Without an old title there is no link name to look for, so links by title are left as they
    // are.
    const std::string old_key = notefile::normalize_link_name(old_title);
    if (auto links = store::note_links(**index, from); links && !old_key.empty()) {
      for (const store::Backlink& b : links->backlinks) {
        // The moved note itself is skipped, since its new text is `moved`.
        if (b.path == from) continue;
        // A text already rewritten by the plan is kept, and the title rewrite is applied on top of
        // it.
        std::string& text = texts.try_emplace(b.path, text_of(b.path)).first->second;
        text = vault::rewrite_wikilinks(text, [&](std::string_view name) -> std::optional<std::string> {
          if (notefile::normalize_link_name(name) == old_key) return title;
          return std::nullopt;
        });
      }
    }
  }
  Json changes = Json::array();
  auto edit = [&](const std::string& rel, const std::string& before, const std::string& after) {
    // Files whose text is unchanged get no edit.
    if (before == after) return;
    // Each file gets a single edit covering the smallest span that differs, measured against the
    // open buffer when there is one.
    const Replacement r = smallest_replacement(before, after);
    changes.push_back(
        {{"textDocument", {{"uri", uri_of(rel)}, {"version", nullptr}}},
         {"edits", Json::array({{{"range", range_json(before, r.begin, r.end)}, {"newText", r.text}}})}});
  };
  for (const auto& [rel, text] : texts) edit(rel, text_of(rel), text);
  // The moved note is edited at its old URI, so this edit must come before the rename below.
  edit(from, text_of(from), moved);
  // The rename comes last, after every edit addressed by the old URI.
  changes.push_back({{"kind", "rename"}, {"oldUri", uri_of(from)}, {"newUri", uri_of(plan->to)}});
  return Json{{"documentChanges", std::move(changes)}};
}

Server::Result Server::execute_command(const Json& params) {
  const std::string command = str(params, "command");
  Json args = Json::object();
  // Only a first argument that is an object is read; any other gives empty options.
  if (const auto a = params.find("arguments");
      a != params.end() && a->is_array() && !a->empty() && a->front().is_object())
    args = a->front();
  // Empty or missing strings become nullopt, so the app's defaults apply.
  auto optional_text = [&](const char* key) -> std::optional<std::string> {
    const std::string v = str(args, key);
    return v.empty() ? std::nullopt : std::optional(v);
  };
  if (command == kDailyCommand) {
    auto r = app::daily_note(vault_->context(), {.date = optional_text("date"),
                                                 .folder = optional_text("folder"),
                                                 .template_name = std::nullopt,
                                                 .text = str(args, "text")});
    // Error code 2 becomes invalid params; any other code becomes a failed request.
    if (!r)
      return std::unexpected(
          std::pair{r.error().code == 2 ? mcp::kInvalidParams : kRequestFailed, r.error().message});
    // The view is invalidated after the note is written.
    vault_->invalidate();
    return Json{
        {"path", r->path}, {"uri", uri_of(r->path)}, {"created", r->created}, {"appended", r->appended}};
  }
  if (command == kCaptureCommand) {
    app::NoteRequest request{.title = str(args, "title"),
                             .body = str(args, "body"),
                             .folder = optional_text("folder"),
                             .tags = {},
                             .url = {},
                             .overwrite = {},
                             .dry_run = false,
                             .template_name = {}};
    if (const auto tags = args.find("tags"); tags != args.end() && tags->is_array()) {
      for (const Json& t : *tags) {
        // Tags that are not strings are skipped.
        if (t.is_string()) request.tags.push_back(t.get<std::string>());
      }
    }
    auto r = app::capture_note(vault_->context(), std::move(request));
    if (!r)
      return std::unexpected(
          std::pair{r.error().code == 2 ? mcp::kInvalidParams : kRequestFailed, r.error().message});
    vault_->invalidate();
    const std::string& path = r->captured.path;
    return Json{{"path", path}, {"uri", uri_of(path)}};
  }
  // Any command other than the two in executeCommandProvider is refused here.
  return std::unexpected(invalid("unknown command: " + command));
}

}  // namespace lsp_server
