// vorna-quelm lsp driven over pipes as an editor would: Content-Length
// framed JSON-RPC in, responses and diagnostics out.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "testing/program.h"
#include "util/json.h"

using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::slurp;
using util::Json;
namespace fs = std::filesystem;

namespace {

// Wraps one JSON-RPC message in the base-protocol header. The length counts the bytes of the
// dumped body, so a 2-byte body "{}" gives "Content-Length: 2", then the blank line, then the
// body.
std::string framed(const Json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The messages of a framed output stream.
std::vector<Json> unframe(std::string_view out) {
  std::vector<Json> messages;
  while (!out.empty()) {
    // Each message is a header block ended by a blank line. If the stream ends without one, the
    // loop stops and that tail is dropped.
    const std::size_t header_end = out.find("\r\n\r\n");
    if (header_end == std::string_view::npos) break;
    const std::string_view header = out.substr(0, header_end);
    // The length is the number after the header's colon, and stoul skips the space, so
    // "Content-Length: 42" gives 42. Only one header line is expected before the blank line.
    const std::size_t n = std::stoul(std::string(header.substr(header.find(':') + 1)));
    // The body starts 4 bytes past the header end, after "\r\n\r\n", and is exactly n bytes long,
    // so messages packed back to back split cleanly.
    messages.push_back(Json::parse(out.substr(header_end + 4, n)));
    // Drops the header, separator and body together, which leaves the next message at the front.
    out.remove_prefix(header_end + 4 + n);
  }
  return messages;
}

// Fixture: a vault of five notes, indexed before each test, plus helpers that build messages and
// run one whole server session per call. Each session is a fresh process on the same vault and
// index, so state carries over only through files and the index.
class LspServer : public testing_support::VaultTest {
 protected:
  void SetUp() override {
    write("Raw/target.md",
          "---\ntitle: Target Note\ntags: [ml, research]\naliases: [Bullseye]\n---\n\n# Target Note\n\nThe "
          "first "
          "line of the target.\n\n## Details\n\nmore\n");
    // source links by title twice, once to a heading. other links by lower-case stem and by a
    // Markdown path. Together these give the four link sites the references test expects.
    write("Raw/source.md", "# Source\n\nSee [[Target Note]] and [[Target Note#Details]].\n");
    write("Raw/other.md", "# Other\n\nAlso [[target]] here, and [md](target.md).\n");
    // Two notes share the heading "Twin", so a link to that name has more than one target.
    write("Raw/twin-a.md", "# Twin\n\none\n");
    write("Raw/twin-b.md", "# Twin\n\ntwo\n");
    // The index must hold the fixtures before any session starts, and a failed reindex aborts the
    // test.
    ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
  }
  void write(const std::string& rel, std::string_view text) {
    // Creates missing folders first. Writing in binary keeps "\n" a single byte, so character
    // positions match the text.
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  // The canonical form resolves symlinks in the temporary vault path, so these URIs compare equal
  // to the ones the server reports. fs::canonical throws if the vault does not exist.
  std::string uri(const std::string& rel) { return "file://" + (fs::canonical(vault) / rel).string(); }
  // weakly_canonical also accepts paths that do not exist yet, such as a note that is only open in
  // the editor.
  static std::string uri_of(const fs::path& p) { return "file://" + fs::weakly_canonical(p).string(); }

  // Runs a session: initialize, the messages, shutdown and exit. `caps`
  // are the client's capabilities.
  struct Session {
    // Exit status of the server process.
    int status;
    // Every framed message the server wrote, in order: responses, notifications and any requests
    // the server sent to the client.
    std::vector<Json> out;
    // Standard error text, shown in failure messages.
    std::string err;
    // Finds the answer to request `id`. Messages that carry a method are skipped, so a request the
    // server sends with the same id is not taken for the answer. When nothing matches, a shared
    // null Json is returned.
    const Json& response(int id) const {
      for (const Json& m : out)
        if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
      static const Json none;
      return none;
    }
    // Collects the params of each notification with that method. A message with an id is a request
    // and is left out.
    std::vector<Json> notifications(std::string_view method) const {
      std::vector<Json> found;
      for (const Json& m : out)
        if (m.value("method", "") == method && !m.contains("id")) found.push_back(m["params"]);
      return found;
    }
  };
  // `workspace`: members added to the initialize request's parameters
  // (rootUri, workspaceFolders).
  Session session(const std::vector<Json>& messages, Json caps = nullptr,
                  const Json& workspace = Json::object()) {
    // A null `caps` means the default client: one that accepts documentChanges and the create and
    // rename resource operations, which rename and code actions need.
    if (caps.is_null())
      caps = {
          {"workspace",
           {{"workspaceEdit", {{"documentChanges", true}, {"resourceOperations", {"create", "rename"}}}}}}};
    Json init = {{"capabilities", caps}};
    // Workspace members are merged into the initialize params, so a test can add rootUri or
    // workspaceFolders without restating the capabilities.
    init.update(workspace);
    // The whole conversation goes to standard input at once. initialize uses id 0 and shutdown
    // uses 999, ids the tests' own requests avoid.
    std::string input = framed({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", init}});
    input += framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    for (const Json& m : messages) input += framed(m);
    // Sending shutdown before exit lets the server end with status 0; the lifecycle test checks
    // the other order.
    input += framed({{"jsonrpc", "2.0"}, {"id", 999}, {"method", "shutdown"}});
    input += framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
    ProgramRun r;
    r.args = {"lsp"};
    // Points the server at this fixture's vault and index through the environment.
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
    r.input = input;
    r.timeout = std::chrono::seconds(60);
    const auto result = run_program(r);
    // The output is unframed here, so tests work with parsed messages.
    return {result.status, unframe(result.out), result.err};
  }
  // A request carries an id and gets a response. A notification, built below, has no id and is
  // never answered.
  Json request(int id, std::string method, Json params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}, {"params", std::move(params)}};
  }
  Json notification(std::string method, Json params) {
    return {{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
  }
  // Opening a document hands the server its text directly, so a note that exists only in the
  // editor, such as Raw/new.md, can still be queried.
  Json open(const std::string& rel, const std::string& text) {
    return notification(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri(rel)}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
  }
  // Positions are zero-based line and character, as the protocol counts them. For example,
  // ("Raw/source.md", 2, 8) points inside the first [[Target Note]] link.
  Json at(const std::string& rel, int line, int character) {
    return {{"textDocument", {{"uri", uri(rel)}}}, {"position", {{"line", line}, {"character", character}}}};
  }
};

// Item labels in the order the server returned them, so front() is the first suggestion.
std::vector<std::string> labels(const Json& completion) {
  std::vector<std::string> out;
  for (const Json& item : completion["items"]) out.push_back(item["label"]);
  return out;
}

TEST_F(LspServer, LifecycleAnswersInitializeAndEndsCleanlyOnlyAfterShutdown) {
  const auto s = session({});
  EXPECT_EQ(s.status, 0) << s.err;
  const Json& caps = s.response(0)["result"]["capabilities"];
  for (const char* provider : {"definitionProvider", "referencesProvider", "hoverProvider", "renameProvider",
                               "documentSymbolProvider", "workspaceSymbolProvider", "completionProvider"})
    EXPECT_TRUE(caps.contains(provider)) << provider;
  // A change kind of 1 is full-text sync in the protocol: each didChange carries the whole
  // document, as the diagnostics test sends it.
  EXPECT_EQ(caps["textDocumentSync"]["change"], 1);
  // Shutdown is answered with a null result.
  EXPECT_TRUE(s.response(999)["result"].is_null());

  // Exit without shutdown fails; a request before initialize is refused.
  ProgramRun r;
  r.args = {"lsp"};
  r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
  // Hover is sent with no initialize first, and exit follows without shutdown. The server must
  // refuse the one request and end with status 1.
  r.input = framed(request(1, "textDocument/hover", at("Raw/source.md", 2, 8))) +
            framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
  const auto early = run_program(r);
  EXPECT_EQ(early.status, 1);
  const auto out = unframe(early.out);
  ASSERT_EQ(out.size(), 1u);
  // -32002 is the protocol's "server not initialized" error, and the refused hover is the only
  // message written.
  EXPECT_EQ(out[0]["error"]["code"], -32002);
}

TEST_F(LspServer, SymbolsListHeadingsAndWorkspaceTitlesAliasesHeadings) {
  // The lower-case query "bulls" is expected to find the alias "Bullseye". "Details" is expected
  // to find the heading.
  const auto s =
      session({request(1, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri("Raw/target.md")}}}}),
               request(2, "workspace/symbol", {{"query", "bulls"}}),
               request(3, "workspace/symbol", {{"query", "Details"}})});
  const Json& doc = s.response(1)["result"];
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["name"], "Target Note");
  ASSERT_EQ(doc[0]["children"].size(), 1u);
  EXPECT_EQ(doc[0]["children"][0]["name"], "Details");
  EXPECT_EQ(doc[0]["children"][0]["range"]["start"]["line"], 10);
  ASSERT_FALSE(s.response(2)["result"].empty());
  EXPECT_EQ(s.response(2)["result"][0]["name"], "Bullseye");
  EXPECT_EQ(s.response(2)["result"][0]["location"]["uri"], uri("Raw/target.md"));
  // The heading query may return several symbols, so any match on both name and file passes.
  bool heading_found = false;
  for (const Json& sym : s.response(3)["result"])
    heading_found |= sym["name"] == "Details" && sym["location"]["uri"] == uri("Raw/target.md");
  EXPECT_TRUE(heading_found) << s.response(3).dump();
}

TEST_F(LspServer, CompletionOffersNotesHeadingsPathsAndTags) {
  // Each of the four lines is cut where a completion is asked: a note name after "[[" (0, 6), a
  // heading after "#" inside a link (1, 16), a Markdown path (2, 7) and a tag (3, 3). Request 5
  // sits right after "[[" at character 2.
  const std::string text = "[[Targ\n[[Target Note#De\n[x](tar\n#re\n";
  const auto s = session(
      {open("Raw/new.md", text), request(1, "textDocument/completion", at("Raw/new.md", 0, 6)),
       request(2, "textDocument/completion", at("Raw/new.md", 1, 16)),
       request(3, "textDocument/completion", at("Raw/new.md", 2, 7)),
       request(4, "textDocument/completion", at("Raw/new.md", 3, 3)),
       request(5, "textDocument/completion", at("Raw/new.md", 0, 2)), open("Wiki/Concepts/new.md", "[x](tar"),
       request(6, "textDocument/completion", at("Wiki/Concepts/new.md", 0, 7))});
  const Json& names = s.response(1)["result"];
  ASSERT_FALSE(names["items"].empty());
  EXPECT_EQ(names["items"][0]["label"], "Target Note");
  EXPECT_EQ(names["items"][0]["detail"], "raw");
  // The edit starts at character 2, just after "[[", so the typed "Targ" is replaced by the chosen
  // name.
  EXPECT_EQ(names["items"][0]["textEdit"]["range"]["start"]["character"], 2);
  EXPECT_EQ(labels(s.response(2)["result"]), std::vector<std::string>{"Details"});
  EXPECT_EQ(labels(s.response(3)["result"]).front(), "target.md");
  // Asked from Wiki/Concepts/new.md, the same target is offered relative to that note, two folders
  // up.
  EXPECT_EQ(labels(s.response(6)["result"]).front(), "../../Raw/target.md");
  // Of the tags ml and research, only "research" starts with "re".
  EXPECT_EQ(labels(s.response(4)["result"]), std::vector<std::string>{"research"});
  // Bare "[[" offers every note, alias and path.
  const auto all = labels(s.response(5)["result"]);
  for (const char* want : {"Target Note", "Bullseye", "Raw/target", "Twin"})
    EXPECT_NE(std::find(all.begin(), all.end(), want), all.end()) << want;
}

TEST_F(LspServer, TheWorkspaceFoldersNameTheVaultServed) {
  // Another vault (its rulebook makes it one) and one held as `.vorna/vault`
  // in a home directory; a folder that is no vault; the configured vault
  // (not scaffolded) is `vault`.
  const fs::path other = tmp.path / "work" / "notes";
  const fs::path home = tmp.path / "home";
  const fs::path plain = tmp.path / "plain";
  // Each extra vault is made a vault by a VAULT.md rulebook and holds one note with a title found
  // nowhere else. The first completion therefore shows which vault answered.
  for (const auto& [dir, title] :
       {std::pair{other, "Elsewhere Note"}, std::pair{home / ".vorna/vault", "Homely Note"}}) {
    fs::create_directories(dir / "Raw");
    std::ofstream(dir / "VAULT.md") << "# rules\n";
    std::ofstream(dir / "Raw/first.md") << "# " << title << "\n\nbody\n";
  }
  fs::create_directories(plain);
  // Builds initialize members that list `dirs` as workspace folders, with rootUri set to the first
  // one, or "/" when the list is empty.
  auto folders = [](std::initializer_list<fs::path> dirs) {
    Json list = Json::array();
    for (const fs::path& d : dirs) list.push_back({{"uri", uri_of(d)}, {"name", d.filename().string()}});
    return Json{{"workspaceFolders", list}, {"rootUri", uri_of(dirs.size() ? *dirs.begin() : fs::path("/"))}};
  };
  // One initialize workspace and what it should lead to.
  struct Case {
    const char* name;
    Json workspace;
    fs::path served;  // where the completed note lives
    const char* typed;
    const char* first;  // the first item offered
    bool warned;  // a folder named a vault left unserved
  };
  const Case cases[] = {
      {"a folder inside another vault",
       {{"rootUri", uri_of(other / "Raw")}},
       other,
       "[[Elsew",
       "Elsewhere Note",
       false},
      {"a folder holding a vault",
       {{"rootUri", uri_of(home)}},
       home / ".vorna/vault",
       "[[Hom",
       "Homely Note",
       false},
      {"a folder inside the configured vault",
       {{"rootUri", uri_of(vault / "Raw")}},
       vault,
       "[[Targ",
       "Target Note",
       false},
      {"no folder is a vault", folders({plain}), vault, "[[Targ", "Target Note", false},
      {"the first folder naming a vault wins", folders({plain, other, vault}), other, "[[Elsew",
       "Elsewhere Note", true},
      {"workspaceFolders before rootUri",
       Json{{"workspaceFolders", folders({vault})["workspaceFolders"]}, {"rootUri", uri_of(other)}}, vault,
       "[[Targ", "Target Note", false},
  };
  for (const Case& c : cases) {
    // The opened note's URI is placed in the Raw folder of the vault expected to serve it.
    const std::string doc = uri_of(c.served / "Raw") + "/new.md";
    const auto s = session(
        {notification("textDocument/didOpen",
                      {{"textDocument",
                        {{"uri", doc}, {"languageId", "markdown"}, {"version", 1}, {"text", c.typed}}}}),
         request(1, "textDocument/completion",
                 {{"textDocument", {{"uri", doc}}}, {"position", {{"line", 0}, {"character", 7}}}})},
        nullptr, c.workspace);
    EXPECT_EQ(s.status, 0) << c.name << ": " << s.err;
    const auto offered = labels(s.response(1)["result"]);
    ASSERT_FALSE(offered.empty()) << c.name;
    EXPECT_EQ(offered.front(), c.first) << c.name;
    // A showMessage warning is expected only when a listed folder names a vault that goes
    // unserved. In "the first folder naming a vault wins", the configured vault comes third and is
    // left out.
    EXPECT_EQ(s.notifications("window/showMessage").size(), c.warned ? 1u : 0u) << c.name;
    const auto logs = s.notifications("window/logMessage");
    // When a vault other than the configured one is served, the first log message must name its
    // canonical path.
    if (c.served != vault) {
      ASSERT_FALSE(logs.empty()) << c.name;
      EXPECT_NE(logs[0]["message"].get<std::string>().find(fs::weakly_canonical(c.served).string()),
                std::string::npos)
          << c.name;
    }
  }
  // Another vault gets an index of its own beside the configured one, which
  // keeps the configured vault's notes.
  int own = 0;
  // Counts the index databases in the configured index's folder; two are expected after the cases.
  for (const auto& e : fs::directory_iterator(index.parent_path())) {
    const std::string name = e.path().filename().string();
    own += name.starts_with("vault-index-") && name.ends_with(".db");
  }
  EXPECT_EQ(own, 2);
  // A plain search after the sessions still finds the configured vault's note.
  const auto listed = run_in_vault({"search", "Target"});
  EXPECT_NE(listed.out.find("Raw/target.md"), std::string::npos) << listed.out << listed.err;
}

TEST_F(LspServer, DefinitionHoverAndReferencesFollowLinks) {
  const auto s = session({request(1, "textDocument/definition", at("Raw/source.md", 2, 8)),
                          request(2, "textDocument/definition", at("Raw/source.md", 2, 30)),
                          request(3, "textDocument/definition", at("Raw/other.md", 2, 34)),
                          request(4, "textDocument/hover", at("Raw/source.md", 2, 8)),
                          request(5, "textDocument/references", at("Raw/source.md", 2, 8)),
                          request(6, "textDocument/references", at("Raw/target.md", 10, 4)),
                          request(7, "textDocument/definition", at("Raw/source.md", 0, 2))});
  EXPECT_EQ(s.response(1)["result"]["uri"], uri("Raw/target.md"));
  EXPECT_EQ(s.response(1)["result"]["range"]["start"]["line"], 0);
  EXPECT_EQ(s.response(2)["result"]["range"]["start"]["line"], 10);  // ## Details
  EXPECT_EQ(s.response(3)["result"]["uri"], uri("Raw/target.md"));  // a Markdown link
  const std::string hover = s.response(4)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("Target Note"), std::string::npos) << hover;
  EXPECT_NE(hover.find("#ml #research"), std::string::npos) << hover;
  EXPECT_NE(hover.find("The first line of the target."), std::string::npos) << hover;
  std::multiset<std::pair<std::string, int>> refs;
  for (const Json& loc : s.response(5)["result"])
    refs.insert({loc["uri"].get<std::string>(), loc["range"]["start"]["character"].get<int>()});
  // In "See [[Target Note]] and [[Target Note#Details]]." the links open at 4 and 24. In "Also
  // [[target]] here, and [md](target.md)." they open at 5 and 26. A multiset lets the order vary
  // while still counting duplicates.
  EXPECT_EQ(refs, (std::multiset<std::pair<std::string, int>>{{uri("Raw/source.md"), 4},
                                                              {uri("Raw/source.md"), 24},
                                                              {uri("Raw/other.md"), 5},
                                                              {uri("Raw/other.md"), 26}}));
  // On the heading: only the links naming it.
  ASSERT_EQ(s.response(6)["result"].size(), 1u);
  // Position (10, 4) falls on "## Details". Only source.md's second link, at character 24, names
  // that heading.
  EXPECT_EQ(s.response(6)["result"][0]["range"]["start"]["character"], 24);
  EXPECT_TRUE(s.response(7)["result"].is_null());  // not on a link
}

TEST_F(LspServer, DiagnosticsNameDanglingAmbiguousAndKeyLinesWithoutTheKey) {
  const std::string key = "ghp_" + std::string("a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8");
  const std::string text = "# Draft\n\n[[Nowhere]] and [[Twin]]\ntoken = " + key + "\n[[Target Note]]\n";
  // The change replaces the whole text with one that has no links and no key, so a second, empty
  // publish is expected.
  const auto s = session({open("Raw/draft.md", text),
                          notification("textDocument/didChange",
                                       {{"textDocument", {{"uri", uri("Raw/draft.md")}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "# Draft\n\nclean\n"}}}}})});
  const auto published = s.notifications("textDocument/publishDiagnostics");
  ASSERT_EQ(published.size(), 2u);
  std::map<std::string, int> lines;
  // Keyed by code, so each code is expected once, with the line it starts on.
  for (const Json& d : published[0]["diagnostics"]) lines[d["code"]] = d["range"]["start"]["line"];
  EXPECT_EQ(lines, (std::map<std::string, int>{{"dangling-link", 2}, {"ambiguous-link", 2}, {"key", 3}}));
  // The published diagnostics must not echo the key itself.
  EXPECT_EQ(published[0].dump().find(key), std::string::npos);
  for (const Json& d : published[0]["diagnostics"]) {
    if (d["code"] == "key") {
      EXPECT_NE(d["message"].get<std::string>().find("replaced with a placeholder when saved"),
                std::string::npos);
    }
  }
  EXPECT_TRUE(published[1]["diagnostics"].empty());  // the change cleared them
}

TEST_F(LspServer, CodeActionCreatesTheDanglingNote) {
  // The diagnostic as a client sends it back; its data names the note to create.
  const Json diagnostic = {
      {"range", {{"start", {{"line", 2}, {"character", 0}}}, {"end", {{"line", 2}, {"character", 11}}}}},
      {"code", "dangling-link"},
      {"data", {{"name", "Nowhere Yet"}}}};
  Json params = at("Raw/draft.md", 2, 3);
  params["range"] = diagnostic["range"];
  params["context"] = {{"diagnostics", {diagnostic}}};
  const auto s = session({request(1, "textDocument/codeAction", params)});
  const Json& changes = s.response(1)["result"][0]["edit"]["documentChanges"];
  // Two changes, in order: the file is created, then a text edit writes its heading.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["kind"], "create");
  // The new note goes in the vault's +Inbox folder, with the '+' percent-encoded as %2B. Its file
  // name is the lower-case, hyphenated name, so "Nowhere Yet" gives nowhere-yet.md.
  EXPECT_EQ(changes[0]["uri"], uri("") + "%2BInbox/nowhere-yet.md");
  EXPECT_EQ(changes[1]["edits"][0]["newText"], "# Nowhere Yet\n");
}

// Applies a WorkspaceEdit's documentChanges as a client would.
void apply_edit(const fs::path& root, const Json& edit) {
  auto path = [&](const std::string& uri) { return fs::path(uri.substr(7)); };
  for (const Json& change : edit["documentChanges"]) {
    // A rename moves the file; every other change is taken as a text edit.
    if (change.value("kind", "") == "rename") {
      fs::rename(path(change["oldUri"]), path(change["newUri"]));
      continue;
    }
    const fs::path file = path(change["textDocument"]["uri"]);
    std::string text = slurp(file);
    auto offset = [&](const Json& pos) {
      std::size_t at = 0;
      for (int l = 0; l < pos["line"].get<int>(); ++l) at = text.find('\n', at) + 1;
      return at + pos["character"].get<std::size_t>();  // ASCII fixtures
    };
    // Only the first edit of each document change is applied.
    const Json& e = change["edits"][0];
    const std::size_t b = offset(e["range"]["start"]), en = offset(e["range"]["end"]);
    // Replaces the bytes between the two offsets with the new text.
    text.replace(b, en - b, e["newText"].get<std::string>());
    std::ofstream(file, std::ios::binary) << text;
  }
  (void)root;
}

TEST_F(LspServer, RenameMovesTheNoteAndRewritesEveryLink) {
  // From a link: the file moves, links by path or stem follow.
  const auto s = session({request(1, "textDocument/rename", [&] {
    Json p = at("Raw/other.md", 2, 8);
    p["newName"] = "aim";
    return p;
  }())});
  const Json& edit = s.response(1)["result"];
  ASSERT_TRUE(edit.contains("documentChanges")) << s.response(1).dump();
  // The file move is expected as the last document change, landing at Raw/aim.md.
  EXPECT_EQ(edit["documentChanges"].back()["kind"], "rename");
  EXPECT_EQ(edit["documentChanges"].back()["newUri"], uri("Raw") + "/aim.md");
  apply_edit(vault, edit);
  EXPECT_EQ(slurp(vault / "Raw/other.md"), "# Other\n\nAlso [[aim]] here, and [md](aim.md).\n");
  // source.md links by title, not by path or stem, so moving the file leaves it unchanged.
  EXPECT_EQ(slurp(vault / "Raw/source.md"), "# Source\n\nSee [[Target Note]] and [[Target Note#Details]].\n");

  // From the title: the title changes and links by the old title follow.
  // The editor reports the files it changed; the index follows.
  Json changed = Json::array();
  // The first session's edits were applied on disk, outside the server. These type-2 (changed)
  // events tell the next session's index about them. rel + 4 skips the "Raw/" prefix.
  for (const char* rel : {"Raw/target.md", "Raw/aim.md", "Raw/other.md"})
    changed.push_back({{"uri", uri("Raw") + "/" + (rel + 4)}, {"type", 2}});
  const auto t = session({notification("workspace/didChangeWatchedFiles", {{"changes", changed}}),
                          request(2, "textDocument/rename", [&] {
                            Json p = at("Raw/aim.md", 1, 9);
                            p["newName"] = "Goal";
                            return p;
                          }())});
  apply_edit(vault, t.response(2)["result"]);
  EXPECT_TRUE(fs::exists(vault / "Raw/Goal.md"));
  EXPECT_NE(slurp(vault / "Raw/Goal.md").find("title: Goal\n"), std::string::npos);
  EXPECT_EQ(slurp(vault / "Raw/source.md"), "# Source\n\nSee [[Goal]] and [[Goal#Details]].\n");
}

TEST_F(LspServer, RenameFollowsTheClientsResourceOperations) {
  Json p = at("Raw/source.md", 2, 8);
  p["newName"] = "aim";
  const struct {
    const char* name;
    Json caps;
    bool renames;
  } cases[] = {
      {"no workspace edit capabilities", Json::object(), false},
      {"documentChanges without rename",
       {{"workspace", {{"workspaceEdit", {{"documentChanges", true}, {"resourceOperations", {"create"}}}}}}},
       false},
      {"rename listed without documentChanges (Neovim 0.7)",
       {{"workspace", {{"workspaceEdit", {{"resourceOperations", {"rename"}}}}}}},
       true},
  };
  for (const auto& c : cases) {
    const auto s = session({request(1, "textDocument/rename", p)}, c.caps);
    // When rename is missing from the client's resource operations, the server answers with error
    // -32803 instead of an edit. A listed rename is enough even without documentChanges.
    if (c.renames) {
      EXPECT_EQ(s.response(1)["result"]["documentChanges"].back()["kind"], "rename") << c.name;
    } else {
      EXPECT_EQ(s.response(1)["error"]["code"], -32803) << c.name;
    }
  }
  EXPECT_TRUE(fs::exists(vault / "Raw/target.md"));  // the server itself moves nothing
}

TEST_F(LspServer, SavesAndWatchedFilesReindexAndCommandsWriteNotes) {
  // Written after SetUp's reindex, so the index does not yet know this note.
  write("Raw/late.md", "# Late Arrival\n\nbody\n");
  const auto s = session(
      {open("Raw/draft.md", "[[Late Arrival]]\n"),
       notification("workspace/didChangeWatchedFiles",
                    {{"changes", {{{"uri", uri("Raw/late.md")}, {"type", 1}}}}}),
       request(1, "workspace/executeCommand",
               {{"command", "vorna.capture"},
                {"arguments", {{{"title", "Captured Idea"}, {"body", "an idea"}}}}}),
       request(2, "workspace/executeCommand",
               {{"command", "vorna.daily"}, {"arguments", {{{"text", "a line"}, {"date", "2024-05-06"}}}}}),
       request(3, "workspace/executeCommand", {{"command", "vorna.nothing"}})});
  const auto published = s.notifications("textDocument/publishDiagnostics");
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0]["diagnostics"].size(), 1u);  // dangling before the index knew
  EXPECT_TRUE(published[1]["diagnostics"].empty());
  // Command results give paths relative to the vault root.
  const std::string captured = s.response(1)["result"]["path"];
  EXPECT_NE(slurp(vault / captured).find("an idea"), std::string::npos);
  const std::string daily = s.response(2)["result"]["path"];
  EXPECT_NE(slurp(vault / daily).find("a line"), std::string::npos);
  // An unknown command is refused with -32602, invalid params.
  EXPECT_EQ(s.response(3)["error"]["code"], -32602);
}

TEST_F(LspServer, FramingSurvivesBadHeadersAndJunk) {
  ProgramRun r;
  r.args = {"lsp"};
  r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
  // A header block without Content-Length and a 5-byte body that is not JSON come first, then a
  // valid initialize, shutdown and exit. The server must answer the first two with parse errors
  // and keep reading.
  r.input = "Content-Type: x\r\n\r\n" + std::string("Content-Length: 5\r\n\r\nnope!") +
            framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", Json::object()}}) +
            framed({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
            framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
  const auto result = run_program(r);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto out = unframe(result.out);
  // Two parse errors, then the initialize answer and the shutdown answer.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["error"]["code"], -32700);
  EXPECT_EQ(out[1]["error"]["code"], -32700);
  EXPECT_EQ(out[2]["id"], 1);
}

// Neovim's own client, headless, when Debian's neovim is installed.
TEST_F(LspServer, NeovimCompletesFollowsAndRenames) {
  // Skips rather than fails where the editor binary is missing.
  if (std::system("command -v nvim >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "nvim is not installed (apt-get install neovim)";
  const fs::path out = tmp.path / "nvim-out.txt";
  ProgramRun r;
  r.program = "/bin/sh";
  // The editor starts with no user config, no shada and no swap file. It runs the Lua script named
  // in the environment, which writes its findings to LSP_TEST_OUT.
  r.args = {"-c", "exec nvim --headless -u NONE -i NONE -n -c \"luafile $LSP_TEST_SCRIPT\""};
  // HOME and the XDG folders point into the temporary directory, so no user setup is read or
  // written.
  r.env = {{"VORNA_VAULT", vault.string()},
           {"VORNA_VAULT_INDEX", index.string()},
           {"LSP_TEST_VAULT", fs::canonical(vault).string()},
           {"LSP_TEST_BIN", QUELM_BINARY},
           {"LSP_TEST_OUT", out.string()},
           {"LSP_TEST_SCRIPT", std::string(QUELM_SOURCE_DIR) + "/tests/testdata/lsp_neovim.lua"},
           {"HOME", tmp.path.string()},
           {"XDG_CONFIG_HOME", (tmp.path / "config").string()},
           {"XDG_STATE_HOME", (tmp.path / "state").string()},
           {"XDG_DATA_HOME", (tmp.path / "data").string()}};
  r.timeout = std::chrono::seconds(60);
  const auto result = run_program(r);
  ASSERT_TRUE(fs::exists(out)) << result.out << result.err;
  // The script reports each step on its own line. The rename it then applies itself moves
  // target.md to aim.md and rewrites other.md's links.
  EXPECT_EQ(slurp(out), "initialized true\ncompletion Target Note\ndefinition target.md\ndone\n");
  EXPECT_TRUE(fs::exists(vault / "Raw/aim.md"));
  EXPECT_FALSE(fs::exists(vault / "Raw/target.md"));
  EXPECT_EQ(slurp(vault / "Raw/other.md"), "# Other\n\nAlso [[aim]] here, and [md](aim.md).\n");
}

}  // namespace
