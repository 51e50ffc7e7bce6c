// The MCP server end to end: JSON-RPC lines in on standard input, answers
// out on standard output, against a small vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "cli/verb_table.h"
#include "testing/program.h"
#include "testing/terminal.h"
#include "util/json.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using util::Json;

const std::string kSecret = "sk-ant-api03-" + std::string(40, 'A') + "9z";

using testing_support::spit;

Json request(int id, std::string method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}, {"params", std::move(params)}};
}

Json call(int id, std::string tool, Json arguments) {
  return request(id, "tools/call", Json{{"name", std::move(tool)}, {"arguments", std::move(arguments)}});
}

std::string initialize_lines(std::string_view version = "2025-06-18") {
  Json init = request(0, "initialize",
                      Json{{"protocolVersion", std::string(version)},
                           {"capabilities", Json::object()},
                           {"clientInfo", Json{{"name", "test"}, {"version", "1"}}}});
  return util::dump(init) + "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n";
}

struct Session {
  ProgramResult run;
  std::vector<Json> messages;
  // The answer to each request id (the last one when an id repeats).
  std::map<std::string, Json> by_id;

  const Json& answer(int id) { return by_id.at(std::to_string(id)); }
  const Json& result(int id) {
    const Json& a = answer(id);
    EXPECT_TRUE(a.contains("result")) << a.dump();
    return a["result"];
  }
  int error_code(int id) {
    const Json& a = answer(id);
    return a.contains("error") ? a["error"]["code"].get<int>() : 0;
  }
};

class McpServer : public ::testing::Test {
 protected:
  TempDir t;
  fs::path vault = t.path / "vault";
  fs::path index = t.path / "cache" / "index.db";

  void SetUp() override {
    spit(vault / "Raw/alpha.md",
         "---\ntype: raw\ntitle: Alpha\ntags: physics\n---\n\nGradient noise scale matters.\n");
    spit(vault / "Raw/beta note.md", "---\ntype: raw\ntitle: Beta\n---\n\nSecond note about ducks.\n");
    ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  }

  ProgramResult cli(std::vector<std::string> args, std::string input = "") {
    return run_program({.args = std::move(args),
                        .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}},
                        .input = std::move(input),
                        .timeout = std::chrono::seconds(60)});
  }

  // Runs the server over the given input and parses every line it wrote.
  Session serve(std::string input, std::vector<std::string> extra_args = {}) {
    std::vector<std::string> args{"mcp"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Session s{cli(args, std::move(input)), {}, {}};
    EXPECT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_FALSE(s.run.timed_out);
    std::size_t start = 0;
    while (start < s.run.out.size()) {
      const auto nl = s.run.out.find('\n', start);
      const std::string line = s.run.out.substr(start, nl - start);
      start = nl == std::string::npos ? s.run.out.size() : nl + 1;
      Json j = Json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << "not JSON on stdout: " << line;
      if (j.is_discarded()) continue;
      s.messages.push_back(j);
      if (j.contains("id") && !j["id"].is_null()) s.by_id[j["id"].dump()] = j;
    }
    return s;
  }

  Session serve_requests(const std::vector<Json>& requests, std::vector<std::string> extra_args = {}) {
    std::string input = initialize_lines();
    for (const auto& r : requests) input += util::dump(r) + "\n";
    return serve(std::move(input), std::move(extra_args));
  }
};

// A server started from a terminal still writes the body its client sent:
// the tools never start the user's editor nor read the terminal.
TEST_F(McpServer, ANoteCallAtATerminalWritesTheBodySentAndStartsNoEditor) {
  const fs::path marker = t.path / "editor-ran";
  const fs::path editor = t.path / "editor.sh";
  spit(editor, "#!/bin/sh\necho ran > '" + marker.string() + "'\necho 'typed in the editor' > \"$1\"\n");
  fs::permissions(editor, fs::perms::owner_all);
  const std::string typed = initialize_lines() +
                            util::dump(call(1, "note", Json{{"title", "Sent"}, {"body", "the body sent"}})) +
                            "\n";
  const auto r = testing_support::run_at_terminal(
      {"mcp"},
      {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}, {"EDITOR", editor.string()}},
      t.path, testing_support::TerminalStream::input, typed);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(marker));
  std::ifstream in(vault / "Raw/sent.md");
  const std::string note((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(note.find("the body sent"), std::string::npos) << note;
  EXPECT_EQ(note.find("typed in the editor"), std::string::npos) << note;
}

TEST_F(McpServer, NegotiatesTheProtocolVersionAndListsTools) {
  for (const auto& [asked, expected] :
       std::vector<std::pair<std::string, std::string>>{{"2025-06-18", "2025-06-18"},
                                                        {"2024-11-05", "2024-11-05"},
                                                        {"2025-11-25", "2025-11-25"},
                                                        {"1999-01-01", "2025-11-25"}}) {
    Session s = serve(initialize_lines(asked) + util::dump(request(1, "tools/list")) + "\n");
    const Json& init = s.result(0);
    EXPECT_EQ(init["protocolVersion"], expected) << asked;
    EXPECT_EQ(init["serverInfo"]["name"], "vorna-quelm");
    // The version `--version` prints (version.txt pins it).
    EXPECT_EQ("vorna-quelm " + init["serverInfo"]["version"].get<std::string>() + "\n",
              run_program({.args = {"--version"}}).out);
    EXPECT_TRUE(init["capabilities"].contains("tools"));
    EXPECT_TRUE(init["capabilities"].contains("resources"));

    std::vector<std::string> names;
    for (const auto& tool : s.result(1)["tools"]) {
      names.push_back(tool["name"]);
      EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool.dump();
      EXPECT_EQ(tool["outputSchema"]["type"], "object") << tool.dump();
      EXPECT_FALSE(tool["description"].get<std::string>().empty());
      for (const char* hint : {"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}) {
        EXPECT_TRUE(tool["annotations"][hint].is_boolean()) << tool["name"] << " " << hint;
      }
      // A tool declares what it answers, and folders and counts state their words and defaults.
      EXPECT_FALSE(tool["outputSchema"]["properties"].empty()) << tool["name"];
      for (const auto& [arg, schema] : tool["inputSchema"]["properties"].items()) {
        if (arg == "folder") {
          EXPECT_EQ(schema["enum"].size(), 6u) << tool["name"];
        }
        if (arg == "limit" || schema["type"] == "boolean") {
          EXPECT_TRUE(schema.contains("default")) << tool["name"] << arg;
        }
      }
    }
    const auto hints = [&](std::string_view name) {
      for (const auto& tool : s.result(1)["tools"]) {
        if (tool["name"] == name) return tool["annotations"];
      }
      return Json();
    };
    EXPECT_EQ(hints("search")["readOnlyHint"], true);
    EXPECT_EQ(hints("delete")["destructiveHint"], true);
    EXPECT_EQ(hints("note")["readOnlyHint"], false);
    EXPECT_EQ(hints("clip")["openWorldHint"], true);
    std::vector<std::string> expected_names{"search", "read",  "list", "recent",
                                            "note",   "daily", "clip", "extract"};
    for (const char* optional : {"links", "tags"}) {
      if (cli::find_verb(optional)) expected_names.push_back(optional);
    }
    expected_names.push_back("graph");
    expected_names.push_back("doctor");
    for (const char* change : {"edit", "move", "delete"}) expected_names.push_back(change);
    EXPECT_EQ(names, expected_names);
  }
}

// The search tool reads the syntax its description promises, and only when
// asked; a search without hits names the nearest indexed words.
TEST_F(McpServer, SearchReadsOperatorsWhenAskedAndSuggestsWords) {
  Session s = serve_requests({
      call(1, "search", Json{{"query", "\"noise scale\" OR ducks -gradient"}, {"syntax", true}}),
      call(2, "search", Json{{"query", "\"noise scale\" OR ducks -gradient"}}),
      call(3, "search", Json{{"query", "\"scale noise\""}, {"syntax", true}}),
      call(4, "search", Json{{"query", "gradeint"}}),
      call(5, "search", Json{{"query", "-gradient"}, {"syntax", true}}),
      call(6, "search", Json{{"query", "gradient"}, {"tag", "#physics"}}),
  });
  const auto paths = [&](std::size_t i) {
    std::vector<std::string> out;
    for (const auto& h : s.result(i)["structuredContent"]["hits"]) out.push_back(h["path"]);
    return out;
  };
  EXPECT_EQ(paths(1), std::vector<std::string>{"Raw/beta note.md"});
  EXPECT_EQ(paths(2), std::vector<std::string>{});  // every word, "or" and "ducks" included
  EXPECT_EQ(paths(3), std::vector<std::string>{});
  EXPECT_EQ(s.result(4)["structuredContent"]["nearest_words"],
            Json::parse(R"([{"term":"gradeint","words":["gradient"]}])"));
  EXPECT_TRUE(s.result(5)["isError"].get<bool>()) << s.result(5).dump();
  EXPECT_EQ(paths(6), std::vector<std::string>{"Raw/alpha.md"});  // a leading # is dropped
}

TEST_F(McpServer, ToolsAnswerWithStructuredContentAndItsText) {
  Session s = serve_requests({
      call(1, "search", Json{{"query", "gradient"}, {"limit", 5}}),
      call(2, "read", Json{{"path", "Raw/alpha.md"}}),
      call(3, "list", Json{{"folder", "raw"}}),
      call(4, "doctor", Json::object()),
      call(5, "extract",
           Json{{"html",
                 "<html><head><title>Page T</title></head><body><article><h1>Page "
                 "T</h1><p>Some words in a paragraph of reasonable length here.</p>"
                 "</article></body></html>"},
                {"url", "https://example.com/p"}}),
      call(6, "graph", Json::object()),
      call(7, "note", Json{{"title", "Dry one"}, {"body", "Only composed.\n"}, {"dry_run", true}}),
  });
  for (int id = 1; id <= 7; ++id) {
    const Json& r = s.result(id);
    EXPECT_EQ(r["isError"], false) << id << r.dump();
    ASSERT_TRUE(r["structuredContent"].is_object()) << id;
    // The text content is the structured content, serialised; read's is the Markdown itself.
    if (id == 2) continue;
    EXPECT_EQ(Json::parse(r["content"][0]["text"].get<std::string>()), r["structuredContent"]) << id;
  }
  EXPECT_EQ(s.result(2)["content"][0]["text"], testing_support::slurp(vault / "Raw/alpha.md"));
  EXPECT_EQ(s.result(1)["structuredContent"]["hits"][0]["path"], "Raw/alpha.md");
  EXPECT_NE(s.result(2)["structuredContent"]["text"].get<std::string>().find("Gradient noise"),
            std::string::npos);
  EXPECT_EQ(s.result(3)["structuredContent"]["notes"].size(), 2u);
  EXPECT_EQ(s.result(4)["structuredContent"]["notes_on_disk"], 2);
  EXPECT_EQ(s.result(5)["structuredContent"]["title"], "Page T");
  EXPECT_TRUE(s.result(6)["structuredContent"].is_object());
  const std::string composed = s.result(7)["structuredContent"]["composed"];
  EXPECT_NE(composed.find("title: Dry one"), std::string::npos) << composed;
  EXPECT_FALSE(fs::exists(vault / "Raw/dry-one.md"));
}

// An operation's failure reaches the model as the command line words it,
// save its remedy: where the command line names a command or a flag, the
// tool error names tools and arguments. The command line keeps its text.
TEST_F(McpServer, FailuresNameToolsWhereTheCommandLineNamesCommands) {
  const struct {
    Json call;
    std::vector<std::string> cli;
    std::string input;
    std::string said;  // in the command line's message
    std::string meant;  // in its place in the tool's
  } cases[] = {
      {call(1, "read", Json{{"path", "../outside.md"}}),
       {"read", "../outside.md"},
       "",
       " (see `vorna quelm list`)",
       " (`list` shows the notes)"},
      {call(2, "delete", Json{{"path", "Raw/missing.md"}}),
       {"rm", "Raw/missing.md"},
       "",
       ": run `vorna quelm list` to see what exists, or `vorna quelm search <query>` to find it",
       ": call `list` to see what exists, or `search` with a query to find it"},
      {call(3, "note", Json{{"title", "t"}, {"body", " \n\t"}}),
       {"note", "t"},
       " \n\t",
       "empty body — pipe markdown on stdin or pass --file <path>",
       "empty body — give argument `body` some Markdown"},
      {call(4, "search", Json{{"query", "ducks"}, {"tag", "#"}}),
       {"search", "ducks", "--tag", "#"},
       "",
       "--tag needs a tag, got ",
       "a tag filter (argument `tag` or `tags`) needs a tag, got "},
  };
  std::vector<Json> calls;
  for (const auto& c : cases) calls.push_back(c.call);
  Session s = serve_requests(calls);
  for (const auto& c : cases) {
    const int id = c.call["id"].get<int>();
    const ProgramResult cli_run = cli(c.cli, c.input);
    EXPECT_NE(cli_run.status, 0);
    std::string expected = cli_run.err;
    const auto at = expected.find(c.said);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, c.said.size(), c.meant);
    const Json& r = s.result(id);
    EXPECT_EQ(r["isError"], true);
    EXPECT_FALSE(r.contains("structuredContent"));
    const std::string text = r["content"][0]["text"].get<std::string>();
    EXPECT_EQ(text + "\n", expected);
    EXPECT_EQ(text.find("vorna quelm"), std::string::npos) << text;
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
  }
  // A note of several read at once says why in the same words.
  Session several = serve_requests({call(1, "read", Json{{"paths", Json::array({"Raw/missing.md"})}})});
  const std::string error = several.result(1)["structuredContent"]["notes"][0]["error"].get<std::string>();
  EXPECT_NE(error.find(": call `list` to see what exists"), std::string::npos) << error;
}

// The tools taking a path name a note as the command line does: by title
// too, and a name several notes answer to lists them.
TEST_F(McpServer, ToolsNameNotesAsTheCommandLineDoes) {
  spit(vault / "Wiki/Concepts/alpha.md", "---\ntitle: Alpha\n---\n\nA concept.\n");
  ASSERT_EQ(cli({"reindex"}).status, 0);
  Session s =
      serve_requests({call(1, "read", Json{{"path", "beta"}}), call(2, "read", Json{{"path", "alpha"}}),
                      call(3, "links", Json{{"path", "Beta"}})});
  EXPECT_EQ(s.result(1)["structuredContent"]["text"], cli({"read", "Raw/beta note.md"}).out);
  EXPECT_EQ(s.result(3)["structuredContent"]["path"], "Raw/beta note.md");
  const Json& several = s.result(2);
  EXPECT_EQ(several["isError"], true);
  EXPECT_EQ(several["content"][0]["text"].get<std::string>() + "\n", cli({"read", "alpha"}).err);
  EXPECT_NE(cli({"read", "alpha"}).err.find("\nRaw/alpha.md\nWiki/Concepts/alpha.md\n"), std::string::npos);
}

// A model corrects its own call from a tool error that names the argument;
// only a tool that does not exist, or arguments that are no object, are
// protocol errors.
TEST_F(McpServer, BadArgumentsAreToolErrorsNamingTheArgument) {
  const std::vector<std::pair<Json, std::string>> cases{
      {Json{{"name", "read"}, {"arguments", Json::object()}}, "`path`"},
      {Json{{"name", "read"}, {"arguments", Json{{"path", 7}}}}, "`path`"},
      {Json{{"name", "note"}, {"arguments", Json{{"title", "x"}, {"body", "y"}, {"dryrun", true}}}},
       "`dryrun`"},
      {Json{{"name", "clip"}, {"arguments", Json{{"url", "file:///etc/passwd"}}}}, "`url`"},
      {Json{{"name", "search"}, {"arguments", Json{{"query", "x"}, {"limit", "ten"}}}}, "`limit`"},
      {Json{{"name", "search"}, {"arguments", Json{{"query", "x"}, {"limit", 0}}}}, "`limit`"},
      {Json{{"name", "search"}, {"arguments", Json{{"query", "-x"}, {"syntax", true}}}}, "`query`"},
      {Json{{"name", "list"}, {"arguments", Json{{"folder", "nowhere"}}}}, "`folder`"},
      {Json{{"name", "list"}, {"arguments", Json{{"cursor", "bogus"}}}}, "`cursor`"},
      {Json{{"name", "list"}, {"arguments", Json{{"tag", " "}}}}, "`tag`"},
      {Json{{"name", "recent"}, {"arguments", Json{{"since", "last week"}}}}, "`since`"},
      {Json{{"name", "links"}, {"arguments", Json::object()}}, "`path`"},
      {Json{{"name", "edit"},
            {"arguments", Json{{"path", "Raw/alpha.md"}, {"mode", "section"}, {"text", "x"}}}},
       "`heading`"},
      {Json{{"name", "edit"}, {"arguments", Json{{"path", "Raw/alpha.md"}, {"fields", Json{{"k", 1}}}}}},
       "`fields`"},
      {Json{{"name", "daily"}, {"arguments", Json{{"text", "x"}, {"folder", "Nowhere"}}}}, "`folder`"},
  };
  std::vector<Json> requests;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    requests.push_back(request(static_cast<int>(i + 1), "tools/call", cases[i].first));
  }
  requests.push_back(call(100, "nosuch", Json::object()));
  requests.push_back(request(101, "tools/call", Json{{"name", "read"}, {"arguments", "Raw/alpha.md"}}));
  Session s = serve_requests(requests);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json& r = s.result(static_cast<int>(i + 1));
    EXPECT_EQ(r["isError"], true) << cases[i].first.dump() << r.dump();
    const std::string text = r["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(cases[i].first["name"].get<std::string>() + ": ")) << text;
    EXPECT_NE(text.find(cases[i].second), std::string::npos) << text;
    EXPECT_EQ(text.find("vorna quelm"), std::string::npos) << text;  // no command line to run
  }
  EXPECT_EQ(s.error_code(100), -32602);
  EXPECT_EQ(s.error_code(101), -32602);
  EXPECT_FALSE(fs::exists(vault / "Raw/x.md"));
  EXPECT_EQ(testing_support::slurp(vault / "Raw/alpha.md").find("k:"), std::string::npos);
}

TEST_F(McpServer, ProtocolErrorsGetJsonRpcCodes) {
  const std::string before =
      util::dump(request(1, "tools/list")) + "\n" + util::dump(request(2, "ping")) + "\n";
  const std::string huge =
      R"({"jsonrpc":"2.0","id":50,"method":"ping","params":{"x":")" + std::string(5u << 20, 'a') + "\"}}\n";
  std::string input = before + initialize_lines() +
                      "{not json\n"
                      "[1,2]\n"
                      R"({"jsonrpc":"2.0","id":3,"method":"no/such"})"
                      "\n"
                      R"({"jsonrpc":"1.0","id":4,"method":"ping"})"
                      "\n"
                      R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})"
                      "\n"
                      R"({"jsonrpc":"2.0","id":5,"method":"ping","params":[1]})"
                      "\n"
                      R"({"jsonrpc":"2.0","method":"no/such/notification"})"
                      "\n" +
                      huge +
                      R"({"jsonrpc":"2.0","id":6,"method":"ping"})"
                      "\n"
                      R"({"jsonrpc":"2.0","id":6,"method":"tools/list"})"
                      "\n"
                      R"({"jsonrpc":"2.0","id":7,"method":"logging/setLevel","params":{"level":"loud"}})";
  Session s = serve(input);
  // Refused before initialize, except ping.
  EXPECT_EQ(s.messages.at(0)["error"]["code"], -32600);
  EXPECT_EQ(s.messages.at(0)["id"], 1);
  EXPECT_EQ(s.messages.at(1)["result"], Json::object());
  std::vector<std::pair<int, Json>> null_id_errors;
  for (const auto& m : s.messages) {
    if (m.contains("error") && m["id"].is_null()) null_id_errors.emplace_back(m["error"]["code"], m);
  }
  ASSERT_EQ(null_id_errors.size(), 4u) << s.run.out.substr(0, 2000);
  EXPECT_EQ(null_id_errors[0].first, -32700);  // not JSON
  EXPECT_EQ(null_id_errors[1].first, -32600);  // a batch
  EXPECT_EQ(null_id_errors[2].first, -32600);  // an object id
  EXPECT_EQ(null_id_errors[3].first, -32600);  // over the size cap
  EXPECT_EQ(s.error_code(3), -32601);
  EXPECT_EQ(s.error_code(4), -32600);
  EXPECT_EQ(s.error_code(5), -32602);
  EXPECT_EQ(s.error_code(7), -32602);
  // A reused id: each request answered, in order.
  int sixes = 0;
  for (const auto& m : s.messages) {
    if (m["id"] == 6) ++sixes;
  }
  EXPECT_EQ(sixes, 2);
  EXPECT_TRUE(s.answer(6)["result"].contains("tools"));
  // The huge message was discarded, not echoed.
  EXPECT_LT(s.run.out.size(), 100000u);
  EXPECT_EQ(s.by_id.count("50"), 0u);
}

TEST_F(McpServer, ResourcesListPagedAndReadUnderVaultUris) {
  for (int i = 0; i < 520; ++i) spit(vault / "Raw" / ("n" + std::to_string(1000 + i) + ".md"), "x\n");
  Session s = serve_requests({
      request(1, "resources/list"),
      request(2, "resources/list", Json{{"cursor", "500"}}),
      request(3, "resources/read", Json{{"uri", "vault:Raw/beta%20note.md"}}),
      request(4, "resources/read", Json{{"uri", "vault:../outside.md"}}),
      request(5, "resources/read", Json{{"uri", "file:///etc/passwd"}}),
      request(6, "resources/templates/list"),
      request(7, "resources/list", Json{{"cursor", "bogus"}}),
  });
  const Json& first = s.result(1);
  EXPECT_EQ(first["resources"].size(), 500u);
  EXPECT_EQ(first["nextCursor"], "500");
  const Json& second = s.result(2);
  EXPECT_EQ(second["resources"].size(), 22u);
  EXPECT_FALSE(second.contains("nextCursor"));
  bool listed = false;
  for (const auto& page : {first, second}) {
    for (const auto& r : page["resources"]) listed |= r["uri"] == "vault:Raw/beta%20note.md";
  }
  EXPECT_TRUE(listed);
  const Json& read = s.result(3)["contents"][0];
  EXPECT_EQ(read["mimeType"], "text/markdown");
  EXPECT_NE(read["text"].get<std::string>().find("ducks"), std::string::npos);
  EXPECT_EQ(s.error_code(4), -32002);
  EXPECT_EQ(s.error_code(5), -32602);
  EXPECT_EQ(s.result(6)["resourceTemplates"][0]["uriTemplate"], "vault:{+path}");
  EXPECT_EQ(s.error_code(7), -32602);
}

// A page's Markdown escapes the underscore of a token (ghp\_…); the tool's
// text content, a JSON dump, would escape that backslash once more. Neither
// form reaches the client.
TEST_F(McpServer, AnExtractedPageShowsItsKeyOnlyAsAPlaceholder) {
  const std::string key = "ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
  const std::string html =
      "<html><head><title>T</title></head><body><article><h1>T</h1><p>My token is " + key +
      " and more words here so that the article is long enough to keep.</p><p>Another "
      "paragraph of words so that the scorer keeps it as the page's content.</p></article>"
      "</body></html>";
  Session s = serve_requests({call(1, "extract", Json{{"html", html}, {"url", "https://example.test/"}})});
  const std::string tail = key.substr(4);
  EXPECT_EQ(s.run.out.find(tail), std::string::npos) << s.run.out;
  const Json& r = s.result(1);
  EXPECT_NE(r["structuredContent"]["markdown"].get<std::string>().find("<<SECRET:github-token#"),
            std::string::npos);
  EXPECT_EQ(r["content"][0]["text"].get<std::string>().find(tail), std::string::npos);
}

TEST_F(McpServer, ACapturedSecretShowsOnlyAsItsPlaceholder) {
  const std::string body = "Deploy notes.\nANTHROPIC_API_KEY=" + kSecret + "\n";
  // A file put in the vault by hand, secret and all: what is sent of it is
  // redacted on the way out.
  spit(vault / "Raw/raw-secret.md", "---\ntype: raw\ntitle: Raw\n---\n\n" + body);
  Session s = serve_requests({
      call(6, "read", Json{{"path", "Raw/raw-secret.md"}}),
      request(7, "resources/read", Json{{"uri", "vault:Raw/raw-secret.md"}}),
      request(1, "logging/setLevel", Json{{"level", "warning"}}),
      call(2, "note", Json{{"title", "Deploy notes"}, {"body", body}, {"tags", Json::array({"ops"})}}),
      call(3, "read", Json{{"path", "Raw/deploy-notes.md"}}),
      call(4, "search", Json{{"query", "deploy"}}),
      call(5, "note", Json{{"title", "Dry"}, {"body", body}, {"dry_run", true}}),
  });
  EXPECT_EQ(s.run.out.find(kSecret), std::string::npos);
  EXPECT_EQ(s.run.err.find(kSecret), std::string::npos);
  EXPECT_NE(s.run.out.find("<<SECRET:"), std::string::npos);
  const Json& written = s.result(2)["structuredContent"];
  ASSERT_TRUE(written.contains("path")) << s.result(2).dump();
  const std::string on_disk = testing_support::slurp(vault / written["path"].get<std::string>());
  EXPECT_EQ(on_disk.find(kSecret), std::string::npos);
  EXPECT_NE(on_disk.find("<<SECRET:anthropic-key#"), std::string::npos);
  EXPECT_EQ(written["redactions"][0]["name"], "anthropic-key");
  // The redaction warning reaches the client as a log message it asked for.
  bool logged = false;
  for (const auto& m : s.messages) {
    logged |= m.value("method", "") == "notifications/message" &&
              m["params"]["data"].get<std::string>().find("redacted") != std::string::npos;
  }
  EXPECT_TRUE(logged) << s.run.out.substr(0, 3000);
  EXPECT_NE(s.result(6)["structuredContent"]["text"].get<std::string>().find("<<SECRET:anthropic-key#"),
            std::string::npos);
  EXPECT_NE(s.result(7)["contents"][0]["text"].get<std::string>().find("<<SECRET:anthropic-key#"),
            std::string::npos);
}

TEST_F(McpServer, GraphScansOnlyTheRootsGivenAtStart) {
  spit(t.path / "work/proj/package.json", R"({"name":"proj","version":"1.0.0"})");
  Session s = serve_requests(
      {call(1, "graph", Json{{"scan", true}}), call(2, "graph", Json{{"scan", true}, {"root", "/"}})},
      {"--root", (t.path / "work").string()});
  const Json& r = s.result(1);
  EXPECT_EQ(r["isError"], false) << r.dump();
  EXPECT_NE(r["content"][0]["text"].get<std::string>().find("proj"), std::string::npos) << r.dump();
  EXPECT_EQ(s.result(2)["isError"], true) << s.result(2).dump();
}

TEST_F(McpServer, LinksAndTagsToolsRunTheirVerbs) {
  if (!cli::find_verb("links") || !cli::find_verb("tags")) GTEST_SKIP() << "links/tags verbs not built in";
  spit(vault / "Raw/gamma.md", "---\ntype: raw\ntitle: Gamma\ntags: physics\n---\n\nSee [[Alpha]].\n");
  ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  Session s =
      serve_requests({call(1, "links", Json{{"path", "Raw/gamma.md"}}), call(2, "tags", Json::object())});
  for (int id : {1, 2}) {
    EXPECT_EQ(s.result(id)["isError"], false) << s.result(id).dump();
    EXPECT_TRUE(s.result(id)["structuredContent"].is_object());
  }
  EXPECT_NE(s.result(2)["content"][0]["text"].get<std::string>().find("physics"), std::string::npos);
}

}  // namespace

namespace {

// Where `value` breaks `schema` (the part of JSON Schema the tools' output
// schemas use), or empty.
std::string schema_breach(const Json& schema, const Json& value, const std::string& at = "$") {
  const auto is = [&](const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer() || value.is_number_unsigned();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    return false;
  };
  if (schema.contains("type")) {
    const Json types = schema["type"].is_array() ? schema["type"] : Json::array({schema["type"]});
    if (std::none_of(types.begin(), types.end(), [&](const Json& t) { return is(t.get<std::string>()); }))
      return at + ": " + value.dump().substr(0, 80) + " is not " + schema["type"].dump();
  }
  if (schema.contains("enum") &&
      std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
    return at + ": " + value.dump() + " is not in the enum";
  if (value.is_object()) {
    for (const auto& r : schema.value("required", Json::array())) {
      if (!value.contains(r.get<std::string>())) return at + ": missing " + r.get<std::string>();
    }
    for (const auto& [key, member] : value.items()) {
      if (schema.contains("properties") && schema["properties"].contains(key)) {
        if (auto b = schema_breach(schema["properties"][key], member, at + "." + key); !b.empty()) return b;
      } else if (schema.contains("additionalProperties")) {
        if (schema["additionalProperties"] == false) return at + ": unexpected " + key;
      }
    }
  }
  if (value.is_array() && schema.contains("items")) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto b = schema_breach(schema["items"], value[i], at + "[" + std::to_string(i) + "]"); !b.empty())
        return b;
    }
  }
  return "";
}

}  // namespace

// Every tool's structured answer holds to the output schema it declares.
TEST_F(McpServer, EveryStructuredAnswerMatchesItsOutputSchema) {
  spit(vault / "Raw/gamma.md", "---\ntype: raw\ntitle: Gamma\ntags: physics, ml\n---\n\nSee [[Alpha]].\n");
  ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  const std::vector<Json> calls{
      call(2, "search", Json{{"query", "gradient"}, {"include", Json::array({"content", "tags", "dates"})}}),
      call(3, "search", Json{{"query", "gradeint"}}),
      call(4, "read", Json{{"path", "Raw/alpha.md"}}),
      call(5, "read", Json{{"paths", Json::array({"Raw/alpha.md", "Raw/nope.md"})}}),
      call(6, "list", Json{{"limit", 1}}),
      call(7, "recent", Json{{"since", "2000-01-01"}, {"by", "created"}}),
      call(8, "links", Json{{"path", "Raw/gamma.md"}}),
      call(9, "links", Json{{"unresolved", true}}),
      call(10, "links", Json{{"orphans", true}}),
      call(11, "tags", Json::object()),
      call(12, "graph", Json::object()),
      call(13, "doctor", Json::object()),
      call(14, "note", Json{{"title", "Schema"}, {"body", "b"}}),
      call(15, "daily", Json{{"text", "t"}, {"date", "2026-03-01"}}),
      call(16, "edit", Json{{"path", "Raw/gamma.md"}, {"text", "more"}, {"dry_run", true}}),
      call(17, "move", Json{{"from", "Raw/gamma.md"}, {"to", "Raw/delta.md"}, {"dry_run", true}}),
      call(18, "delete", Json{{"path", "Raw/gamma.md"}, {"dry_run", true}}),
      call(19, "extract",
           Json{{"html", "<html><body><article><p>Words enough to keep here.</p></article></body></html>"}}),
  };
  std::vector<Json> requests{request(1, "tools/list")};
  requests.insert(requests.end(), calls.begin(), calls.end());
  Session s = serve_requests(requests);
  std::map<std::string, Json> schemas;
  for (const auto& tool : s.result(1)["tools"]) schemas[tool["name"]] = tool["outputSchema"];
  for (const auto& c : calls) {
    const int id = c["id"];
    const Json& r = s.result(id);
    ASSERT_EQ(r["isError"], false) << r.dump();
    const std::string tool = c["params"]["name"];
    EXPECT_EQ(schema_breach(schemas.at(tool), r["structuredContent"]), "") << tool << " " << id;
  }
  // The breach finder itself finds one.
  EXPECT_NE(schema_breach(schemas.at("tags"), Json{{"tags", Json::array({Json{{"tag", 1}, {"notes", 2}}})}}),
            "");
  // Tags come as arrays.
  EXPECT_EQ(s.result(2)["structuredContent"]["hits"][0]["tags"], Json::array({"physics"}));
  EXPECT_NE(s.result(2)["structuredContent"]["hits"][0]["content"].get<std::string>().find("Gradient"),
            std::string::npos);
  EXPECT_EQ(s.result(7)["structuredContent"]["total"], 3);
}

// An agent's notebook changes in place: an edit made on what it read, a
// stale one refused, a move that keeps links whole, a delete into the trash
// that names what now dangles; the index follows each.
TEST_F(McpServer, EditMoveAndDeleteRoundTrip) {
  spit(vault / "Raw/gamma.md",
       "---\ntype: raw\ntitle: Gamma\nstatus: draft\n---\n\nSee [[beta note]].\n\n## Plan\n\nold plan\n\n## "
       "Log\n\nkept\n");
  ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  Session first = serve_requests({call(1, "read", Json{{"path", "Raw/gamma.md"}})});
  const std::string digest = first.result(1)["structuredContent"]["digest"];
  spit(vault / "Raw/alpha.md", "---\ntype: raw\ntitle: Alpha\n---\n\nChanged by hand.\n");
  // Each call waits for the one before: the server answers calls at once,
  // not in turn.
  std::string outputs;
  auto ask = [&](const char* tool, Json args) {
    Session one = serve_requests({call(1, tool, std::move(args))});
    outputs += one.run.out;
    return one.result(1);
  };
  const std::vector<Json> r{
      Json(),
      ask("edit", Json{{"path", "Raw/gamma.md"},
                       {"mode", "section"},
                       {"heading", "## Plan"},
                       {"text", "new plan with zebras\nANTHROPIC_API_KEY=" + kSecret},
                       {"fields", Json{{"status", "done"}, {"due", nullptr}}},
                       {"digest", digest}}),
      ask("edit", Json{{"path", "Raw/gamma.md"}, {"text", "again"}, {"digest", digest}}),
      ask("search", Json{{"query", "zebras"}}),
      ask("move", Json{{"from", "Raw/beta note.md"}, {"to", "Wiki/Concepts/ducks.md"}}),
      ask("links", Json{{"path", "Raw/gamma.md"}}),
      ask("delete", Json{{"path", "Wiki/Concepts/ducks.md"}}),
      ask("search", Json{{"query", "second"}}),
  };
  EXPECT_EQ(r[1]["isError"], false) << r[1].dump();
  EXPECT_NE(r[1]["structuredContent"]["digest"], digest);
  EXPECT_EQ(r[1]["structuredContent"]["redactions"], 1);
  const std::string edited = testing_support::slurp(vault / "Raw/gamma.md");
  EXPECT_NE(edited.find("status: done\n"), std::string::npos) << edited;
  EXPECT_NE(edited.find("## Plan\n\nnew plan with zebras\n"), std::string::npos) << edited;
  EXPECT_EQ(edited.find("old plan"), std::string::npos) << edited;
  EXPECT_NE(edited.find("## Log\n\nkept\n"), std::string::npos) << edited;
  EXPECT_EQ(edited.find(kSecret), std::string::npos);
  // The second edit was made on the text before the first: refused, nothing written.
  EXPECT_EQ(r[2]["isError"], true);
  EXPECT_EQ(testing_support::slurp(vault / "Raw/gamma.md"), edited);
  EXPECT_EQ(r[3]["structuredContent"]["hits"][0]["path"], "Raw/gamma.md");
  // The move rewrote the link that named the old file.
  EXPECT_EQ(r[4]["structuredContent"]["rewritten"], Json::array({"Raw/gamma.md"})) << r[4].dump();
  EXPECT_NE(testing_support::slurp(vault / "Raw/gamma.md").find("[[ducks"), std::string::npos);
  EXPECT_EQ(r[5]["structuredContent"]["outgoing"][0]["path"], "Wiki/Concepts/ducks.md") << r[5].dump();
  EXPECT_EQ(r[6]["structuredContent"]["dangling"], Json::array({"Raw/gamma.md"}));
  EXPECT_TRUE(fs::exists(vault / ".trash/Wiki/Concepts/ducks.md"));
  EXPECT_EQ(r[7]["structuredContent"]["total"], 0);
  EXPECT_EQ(outputs.find(kSecret), std::string::npos);
}

// search, list and links hand out pages whose cursors walk the whole answer
// once; read of several paths gives each note's Markdown in turn.
TEST_F(McpServer, PagesWalkEveryResultOnceAndReadTakesSeveralPaths) {
  for (int i = 0; i < 5; ++i) {
    spit(vault / "Raw" / ("p" + std::to_string(i) + ".md"),
         "---\ntype: raw\ntitle: P" + std::to_string(i) + "\n---\n\nPaged words. [[Alpha]]\n");
  }
  ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  const std::vector<std::pair<Json, std::string>> queries{
      {call(0, "search", Json{{"query", "paged"}, {"limit", 2}}), "hits"},
      {call(0, "list", Json{{"limit", 3}}), "notes"},
      {call(0, "links", Json{{"path", "Raw/alpha.md"}, {"limit", 2}}), "backlinks"},
  };
  const std::vector<int> totals{5, 7, 5};
  for (std::size_t q = 0; q < queries.size(); ++q) {
    std::set<std::string> seen;
    Json args = queries[q].first["params"]["arguments"];
    for (int page = 0; page < 10; ++page) {
      Session s = serve_requests({call(1, queries[q].first["params"]["name"], args)});
      const Json& got = s.result(1)["structuredContent"];
      EXPECT_EQ(got["total"], totals[q]) << got.dump();
      for (const auto& item : got[queries[q].second]) EXPECT_TRUE(seen.insert(item["path"]).second) << item;
      if (!got.contains("next_cursor")) break;
      args["cursor"] = got["next_cursor"];
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(totals[q])) << queries[q].first.dump();
  }
  Session s = serve_requests(
      {call(1, "read", Json{{"paths", Json::array({"Raw/alpha.md", "Raw/missing.md", "Raw/p1.md"})}})});
  const Json& r = s.result(1);
  EXPECT_EQ(r["content"][0]["text"], testing_support::slurp(vault / "Raw/alpha.md"));
  EXPECT_NE(r["content"][1]["text"].get<std::string>().find("error"), std::string::npos);
  EXPECT_EQ(r["content"][2]["text"], testing_support::slurp(vault / "Raw/p1.md"));
  const Json& notes = r["structuredContent"]["notes"];
  EXPECT_TRUE(notes[1].contains("error"));
  EXPECT_EQ(notes[2]["path"], "Raw/p1.md");
}
