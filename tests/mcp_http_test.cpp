// The MCP server over HTTP: a running `vorna-quelm mcp --http` answers
// JSON-RPC POSTs only with the bearer token and from loopback origins.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <thread>

#include "testing/program.h"
#include "testing/servers.h"
#include "util/json.h"

using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using util::Json;

// The server, started on a free loopback port, and stopped at the end.
class HttpServer {
 public:
  // Starts the server as a child process whose environment holds only the vault, index, HOME and,
  // when given, the token. With no token the server is expected to make one up and print it. If
  // any step fails, port() stays 0, which every test asserts on.
  HttpServer(const fs::path& dir, std::optional<std::string> token) {
    int err_pipe[2];
    // O_CLOEXEC keeps the pipe out of other children; dup2 below gives the child's standard error
    // a descriptor without that flag.
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return;
    const std::string vault = "VORNA_VAULT=" + (dir / "vault").string();
    const std::string index = "VORNA_VAULT_INDEX=" + (dir / "index.db").string();
    // The token variable is always built but only added to the environment when a token was given.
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
      // Port 0 lets the kernel pick any free loopback port. The real port is read from the
      // server's standard error.
      std::vector<std::string> args{prog, "mcp", "--http", "127.0.0.1:0"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execve(prog.c_str(), argv.data(), envp.data());
      // Reached only when execve fails. _exit avoids running the parent's atexit handlers and
      // flushing its stdio buffers in the child.
      _exit(127);
    }
    // The parent closes its write end, so a read sees end of file once the child exits.
    close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    // Read standard error until the address (and a made-up token) show.
    std::string err;
    char buf[4096];
    while (true) {
      pollfd p{err_fd_, POLLIN, 0};
      // Each wait lasts up to 30 seconds. A timeout, an error or end of file leaves port_ at 0.
      if (poll(&p, 1, 30000) <= 0) break;
      const ssize_t n = read(err_fd_, buf, sizeof buf);
      if (n <= 0) break;
      err.append(buf, static_cast<std::size_t>(n));
      const auto at = err.find("http://127.0.0.1:");
      // Without a given token, the output must also show the made-up one: the text between "): "
      // and the next newline.
      const bool need_token = !token;
      const auto tok = err.find("): ");
      if (at != std::string::npos && err.find("/mcp", at) != std::string::npos &&
          (!need_token || (tok != std::string::npos && err.find('\n', tok) != std::string::npos))) {
        port_ = std::stoi(err.substr(at + 17));
        if (need_token) {
          const auto end = err.find('\n', tok);
          // tok + 3 skips past "): ".
          token_ = err.substr(tok + 3, end - tok - 3);
        } else {
          token_ = *token;
        }
        break;
      }
    }
    // Kept whole for failure messages.
    err_ = err;
  }
  ~HttpServer() {
    if (pid_ > 0) {
      // SIGTERM asks the server to stop, and waitpid reaps the child so no zombie is left. A pid
      // of -1 from an early return skips both.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& err() const { return err_; }

 private:
  // Child process id; -1 when fork was never reached or failed.
  pid_t pid_ = -1;
  // Read end of the child's standard-error pipe, closed in the destructor.
  int err_fd_ = -1;
  // Stays 0 until the address has been read.
  int port_ = 0;
  // The given token, or the one the server printed.
  std::string token_;
  std::string err_;
};

// One initialize request, reused by every test; the server is expected to echo its protocol
// version.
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
  // Each refused request is a fresh initialize. The lookalike origin begins with "localhost" but
  // names another host, so only an exact loopback host passes.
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
  // A loopback origin with a port is accepted along with the token.
  auto init = client.Post("/mcp", local, init_body(), "application/json");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->status, 200) << init->body;
  EXPECT_EQ(Json::parse(init->body)["result"]["protocolVersion"], "2025-06-18");

  auto note = client.Post("/mcp", good, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                          "application/json");
  ASSERT_TRUE(note);
  // A notification gets no answer body; 202 Accepted only acknowledges it.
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
  // The doctor tool's structured result includes the vault root.
  EXPECT_TRUE(answer["result"]["structuredContent"].contains("vault_root"));

  auto get = client.Get("/mcp", good);
  ASSERT_TRUE(get);
  // GET is not served on /mcp and gets 405.
  EXPECT_EQ(get->status, 405);
}

TEST(McpHttp, PrintsAMadeUpTokenWhenNoneIsGiven) {
  TempDir t;
  HttpServer server(t.path, std::nullopt);
  ASSERT_GT(server.port(), 0) << server.err();
  // A made-up token is 64 characters long, as read from standard error.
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

  // Eight threads each post a dry-run note with the same JSON-RPC id 7 but their own title.
  // bodies[i] is written only by thread i and read only after every join.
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
      // A failed post leaves bodies[i] empty, which fails the object check below.
      if (auto r = client.Post("/mcp", auth, util::dump(call), "application/json")) bodies[i] = r->body;
    });
  }
  for (auto& c : clients) c.join();
  for (int i = 0; i < kClients; ++i) {
    // The non-throwing parse yields a discarded value on bad input, so a missing or garbled answer
    // fails the check instead of throwing.
    const Json answer = Json::parse(bodies[i], nullptr, false);
    ASSERT_TRUE(answer.is_object()) << i << ": " << bodies[i];
    EXPECT_EQ(answer["id"], 7);
    const std::string composed = answer["result"]["structuredContent"].value("composed", "");
    // The composed note must carry this thread's own title, which shows answers were not swapped
    // between connections.
    EXPECT_NE(composed.find("title: Title " + std::to_string(i) + "\n"), std::string::npos) << bodies[i];
  }
}

// What the headers of a request decide, before anything else: the
// protocol version, the bearer scheme in any case, and the Host (a page
// that rebinds a name to 127.0.0.1 sends its own name).
TEST(McpHttp, JudgesVersionSchemeAndHost) {
  TempDir t;
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  httplib::Client client("127.0.0.1", server.port());
  const std::string port = std::to_string(server.port());
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases{
      {"known version", {{"Authorization", "Bearer tok"}, {"MCP-Protocol-Version", "2025-06-18"}}, 200},
      {"unknown version", {{"Authorization", "Bearer tok"}, {"MCP-Protocol-Version", "2099-01-01"}}, 400},
      {"lower-case scheme", {{"Authorization", "bearer tok"}}, 200},
      {"upper-case scheme", {{"Authorization", "BEARER tok"}}, 200},
      {"other scheme", {{"Authorization", "Basic tok"}}, 401},
      {"token alone", {{"Authorization", "tok"}}, 401},
      {"localhost host", {{"Authorization", "Bearer tok"}, {"Host", "localhost:" + port}}, 200},
      {"foreign host", {{"Authorization", "Bearer tok"}, {"Host", "evil.example:" + port}}, 403},
      {"lookalike host", {{"Authorization", "Bearer tok"}, {"Host", "127.0.0.1.evil.example"}}, 403},
  };
  for (const auto& c : cases) {
    auto r = client.Post("/mcp", c.headers, init_body(), "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
  }
}

// An initialize opens a session: its id is sent back, a second initialize
// in it is refused, and once ended (DELETE) the id is unknown.
TEST(McpHttp, SessionsAreInitializedOnceAndEnd) {
  TempDir t;
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  httplib::Client client("127.0.0.1", server.port());
  httplib::Headers auth{{"Authorization", "Bearer tok"}};
  auto init = client.Post("/mcp", auth, init_body(), "application/json");
  ASSERT_TRUE(init);
  // The session id comes back in a response header, and 32 characters are expected.
  const std::string id = init->get_header_value("Mcp-Session-Id");
  ASSERT_EQ(id.size(), 32u) << init->body;
  httplib::Headers in_session = auth;
  in_session.emplace("Mcp-Session-Id", id);

  auto again = client.Post("/mcp", in_session, init_body(), "application/json");
  ASSERT_TRUE(again);
  // -32600, invalid request, refuses a second initialize inside the same session.
  EXPECT_EQ(Json::parse(again->body)["error"]["code"], -32600) << again->body;
  auto ping =
      client.Post("/mcp", in_session, R"({"jsonrpc":"2.0","id":3,"method":"ping"})", "application/json");
  ASSERT_TRUE(ping);
  // ping is answered with an empty object.
  EXPECT_EQ(Json::parse(ping->body)["result"], Json::object());
  // A new client without the id starts a session of its own.
  auto other = client.Post("/mcp", auth, init_body(), "application/json");
  ASSERT_TRUE(other);
  EXPECT_NE(other->get_header_value("Mcp-Session-Id"), id);

  // DELETE ends the session, after which its id gets 404.
  auto ended = client.Delete("/mcp", in_session);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, 200);
  auto after =
      client.Post("/mcp", in_session, R"({"jsonrpc":"2.0","id":4,"method":"ping"})", "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 404);
}

// A ping on another connection is answered while a clip waits on a
// stalled page.
TEST(McpHttp, PingIsAnsweredDuringASlowClip) {
  TempDir t;
  // A local page server whose /stalls page answers after about 3 seconds, or sooner once that
  // server is stopping.
  testing_support::LocalServer pages([&](httplib::Server& s) {
    s.Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
      testing_support::stall(pages.stopping(), std::chrono::milliseconds(3000));
      res.set_content("<html><body><article><p>Late words.</p></article></body></html>", "text/html");
    });
  });
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  const httplib::Headers auth{{"Authorization", "Bearer tok"}};
  httplib::Client setup("127.0.0.1", server.port());
  ASSERT_TRUE(setup.Post("/mcp", auth, init_body(), "application/json"));

  // Set by the clip thread once its post returns.
  std::atomic<bool> clipped{false};
  std::thread clip([&] {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(60);
    const Json call{{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"params", Json{{"name", "clip"}, {"arguments", Json{{"url", pages.url("/stalls")}}}}}};
    client.Post("/mcp", auth, util::dump(call), "application/json");
    clipped = true;
  });
  // Gives the clip request time to reach the server and begin fetching before the ping is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client client("127.0.0.1", server.port());
  auto ping = client.Post("/mcp", auth, R"({"jsonrpc":"2.0","id":2,"method":"ping"})", "application/json");
  // Read right after the ping returns and before join, so it shows whether the clip had already
  // finished when the ping was answered.
  const bool clip_done_first = clipped;
  clip.join();
  ASSERT_TRUE(ping);
  EXPECT_EQ(Json::parse(ping->body)["result"], Json::object());
  EXPECT_FALSE(clip_done_first) << "the ping waited for the clip";
}

// A raw connection to the server.
class RawClient {
 public:
  // Connects a plain TCP socket to the given loopback port. A failed connect is kept in connected_
  // and makes every send return false.
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(std::string_view text) const {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. A
    // partial send also counts as failure.
    return connected_ &&
           ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What arrives until the server closes or is silent for `ms`; `closed`
  // tells which.
  std::string receive(int ms, bool* closed = nullptr) const {
    std::string got;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    // Each poll waits up to `ms`, so the total can run longer while data keeps arriving. Silence
    // ends the loop and leaves `closed` untouched.
    while (poll(&p, 1, ms) > 0) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // recv returns 0 on an orderly close; an error is reported as closed too.
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Whether the server has closed the connection (or sent something).
  bool stirred() const {
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout checks readiness without waiting. End of file also makes the socket readable.
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Clients that send their headers slowly hold no one up, and a request
// without the token is refused before its body is read.
TEST(McpHttp, SlowClientsHoldUpNoOneAndRefusalsComeBeforeTheBody) {
  TempDir t;
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  std::vector<std::unique_ptr<RawClient>> slow;
  // Sixteen connections each stop partway through the Authorization header name, so none of these
  // requests can be completed or refused yet.
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(slow.back()->send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthor"));
  }
  httplib::Client client("127.0.0.1", server.port());
  auto init = client.Post("/mcp", {{"Authorization", "Bearer tok"}}, init_body(), "application/json");
  ASSERT_TRUE(init);
  // The ordinary request succeeds while all sixteen are still open.
  EXPECT_EQ(init->status, 200);
  // Answered while the slow ones are still waited for: it did not queue
  // behind them.
  for (const auto& s : slow) EXPECT_FALSE(s->stirred());

  // A body announced and never sent: the refusal does not wait for it.
  RawClient bodiless(server.port());
  // The headers end and announce a 100000-byte body that never comes, with no Authorization
  // header, so the refusal must rest on the headers alone.
  ASSERT_TRUE(
      bodiless.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: 100000\r\n\r\n"));
  // Waits until the server closes the connection or stays silent for 60 seconds.
  const std::string refused = bodiless.receive(60000);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 401")) << refused;
  for (const auto& s : slow) EXPECT_FALSE(s->stirred()) << "the refusal came only after the read limit";

  // The slow ones are cut off at the read limit, served nothing.
  for (const auto& s : slow) {
    // Each slow connection must be closed by the server without ever getting a 200 response.
    bool closed = false;
    EXPECT_EQ(s->receive(60000, &closed).find("200 OK"), std::string::npos);
    EXPECT_TRUE(closed);
  }
}

}  // namespace

// A client that keeps its connection is answered on it for as long as it
// sends: no request past the fifth pays for a new connection.
TEST(McpHttp, AKeptAliveConnectionCarriesEveryRequest) {
  TempDir t;
  HttpServer server(t.path, std::string("tok"));
  ASSERT_GT(server.port(), 0) << server.err();
  // A raw socket, so every request travels on the same connection and any close by the server is
  // seen.
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string ping = R"({"jsonrpc":"2.0","id":3,"method":"ping"})";
  // A hand-built HTTP/1.1 request with no Connection header, so the connection stays persistent by
  // default.
  const std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(ping.size()) + "\r\n\r\n" + ping;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(send(sock, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()))
        << "request " << i;
    // The answer, whole: headers, then as many bytes as they announce.
    std::string got;
    std::size_t end = std::string::npos;
    std::size_t length = 0;
    // Reads until the header block has ended and all of its announced body has arrived; end + 4
    // skips the blank line.
    while (end == std::string::npos || got.size() < end + 4 + length) {
      pollfd p{sock, POLLIN, 0};
      ASSERT_GT(poll(&p, 1, 10000), 0) << "no answer to request " << i;
      char buf[4096];
      const ssize_t n = recv(sock, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << "the connection ended at request " << i << " after: " << got;
      got.append(buf, static_cast<std::size_t>(n));
      // Once the blank line appears, the body length is parsed from Content-Length; 16 is the
      // length of "Content-Length: ".
      if (end == std::string::npos && (end = got.find("\r\n\r\n")) != std::string::npos) {
        const auto at = got.find("Content-Length: ");
        ASSERT_NE(at, std::string::npos) << got;
        length = std::stoul(got.substr(at + 16));
      }
    }
    // The body is the ping's result, an empty object, with the same id.
    EXPECT_NE(got.find(R"("id":3,"result":{})"), std::string::npos) << got;
    // A "Connection: close" header on any answer would mean the server was ending the connection.
    EXPECT_EQ(got.find("Connection: close"), std::string::npos) << "request " << i << ": " << got;
  }
  close(sock);
}
