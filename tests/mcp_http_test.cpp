// The MCP server over HTTP: a running `vorna-quelm mcp --http` answers
// JSON-RPC POSTs only with the bearer token and from loopback origins.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "testing/program.h"
#include "util/json.h"

using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using util::Json;

// The server, started on a free loopback port, and stopped at the end.
class HttpServer {
 public:
  HttpServer(const fs::path& dir, std::optional<std::string> token) {
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return;
    const std::string vault = "VORNA_VAULT=" + (dir / "vault").string();
    const std::string index = "VORNA_VAULT_INDEX=" + (dir / "index.db").string();
    const std::string token_env = "VORNA_QUELM_MCP_TOKEN=" + token.value_or("");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err_pipe[1], 2);
      std::vector<std::string> env{vault, index, "HOME=" + dir.string()};
      if (token) env.push_back(token_env);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string prog = QUELM_BINARY;
      std::vector<std::string> args{prog, "mcp", "--http", "127.0.0.1:0"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execve(prog.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    // Read standard error until the address (and a made-up token) show.
    std::string err;
    char buf[4096];
    while (true) {
      pollfd p{err_fd_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      const ssize_t n = read(err_fd_, buf, sizeof buf);
      if (n <= 0) break;
      err.append(buf, static_cast<std::size_t>(n));
      const auto at = err.find("http://127.0.0.1:");
      const bool need_token = !token;
      const auto tok = err.find("): ");
      if (at != std::string::npos && err.find("/mcp", at) != std::string::npos &&
          (!need_token || (tok != std::string::npos && err.find('\n', tok) != std::string::npos))) {
        port_ = std::stoi(err.substr(at + 17));
        if (need_token) {
          const auto end = err.find('\n', tok);
          token_ = err.substr(tok + 3, end - tok - 3);
        } else {
          token_ = *token;
        }
        break;
      }
    }
    err_ = err;
  }
  ~HttpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& err() const { return err_; }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  int port_ = 0;
  std::string token_;
  std::string err_;
};

std::string init_body() {
  return util::dump(Json{{"jsonrpc", "2.0"},
                         {"id", 1},
                         {"method", "initialize"},
                         {"params", Json{{"protocolVersion", "2025-06-18"},
                                         {"capabilities", Json::object()},
                                         {"clientInfo", Json{{"name", "t"}, {"version", "1"}}}}}});
}

TEST(McpHttp, AnswersOnlyAuthorisedLoopbackRequests) {
  TempDir t;
  HttpServer server(t.path, std::string("test-token-123"));
  ASSERT_GT(server.port(), 0) << server.err();
  EXPECT_EQ(server.err().find("test-token-123"), std::string::npos) << "a chosen token is not printed";
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Headers good{{"Authorization", "Bearer test-token-123"},
                              {"Accept", "application/json, text/event-stream"}};

  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> refused{
      {"no token", {}, 401},
      {"wrong token", {{"Authorization", "Bearer nope"}}, 401},
      {"foreign origin",
       {{"Authorization", "Bearer test-token-123"}, {"Origin", "http://evil.example"}},
       403},
      {"lookalike origin",
       {{"Authorization", "Bearer test-token-123"}, {"Origin", "http://localhost.evil.example"}},
       403},
  };
  for (const auto& c : refused) {
    auto r = client.Post("/mcp", c.headers, init_body(), "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
  }

  httplib::Headers local = good;
  local.emplace("Origin", "http://localhost:6274");
  auto init = client.Post("/mcp", local, init_body(), "application/json");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->status, 200) << init->body;
  EXPECT_EQ(Json::parse(init->body)["result"]["protocolVersion"], "2025-06-18");

  auto note = client.Post("/mcp", good, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                          "application/json");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->status, 202);

  auto call = client.Post(
      "/mcp", good,
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"doctor","arguments":{}}})",
      "application/json");
  ASSERT_TRUE(call);
  ASSERT_EQ(call->status, 200);
  const Json answer = Json::parse(call->body);
  EXPECT_EQ(answer["id"], 2);
  EXPECT_EQ(answer["result"]["isError"], false) << call->body;
  EXPECT_TRUE(answer["result"]["structuredContent"].contains("vault_root"));

  auto get = client.Get("/mcp", good);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
}

TEST(McpHttp, PrintsAMadeUpTokenWhenNoneIsGiven) {
  TempDir t;
  HttpServer server(t.path, std::nullopt);
  ASSERT_GT(server.port(), 0) << server.err();
  ASSERT_EQ(server.token().size(), 64u) << server.err();
  httplib::Client client("127.0.0.1", server.port());
  auto ok =
      client.Post("/mcp", {{"Authorization", "Bearer " + server.token()}}, init_body(), "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

// Requests in flight together, all with the same id: each is answered on
// its own connection with its own result.
TEST(McpHttp, ParallelRequestsWithOneIdGetTheirOwnAnswers) {
  TempDir t;
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  const httplib::Headers auth{{"Authorization", "Bearer tok"}};
  httplib::Client setup("127.0.0.1", server.port());
  auto init = setup.Post("/mcp", auth, init_body(), "application/json");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->status, 200);

  constexpr int kClients = 8;
  std::vector<std::string> bodies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      const Json call{
          {"jsonrpc", "2.0"},
          {"id", 7},
          {"method", "tools/call"},
          {"params",
           Json{{"name", "note"},
                {"arguments",
                 Json{{"title", "Title " + std::to_string(i)}, {"body", "text"}, {"dry_run", true}}}}}};
      if (auto r = client.Post("/mcp", auth, util::dump(call), "application/json")) bodies[i] = r->body;
    });
  }
  for (auto& c : clients) c.join();
  for (int i = 0; i < kClients; ++i) {
    const Json answer = Json::parse(bodies[i], nullptr, false);
    ASSERT_TRUE(answer.is_object()) << i << ": " << bodies[i];
    EXPECT_EQ(answer["id"], 7);
    const std::string composed = answer["result"]["structuredContent"].value("composed", "");
    EXPECT_NE(composed.find("title: Title " + std::to_string(i) + "\n"), std::string::npos) << bodies[i];
  }
}

}  // namespace
