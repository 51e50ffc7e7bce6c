// The MCP server as a client holds it: one long session over standard input
// and output, with the vault and its index changed from outside between
// calls, and clients that go away or send too much.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "testing/program.h"
#include "testing/servers.h"
#include "util/json.h"

using testing_support::run_program;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using util::Json;

using testing_support::spit;

// `vorna-quelm mcp` running with pipes to its standard input and output;
// its standard error goes to a file.
class LiveServer {
 public:
  LiveServer(const std::map<std::string, std::string>& env, const fs::path& err_file) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      if (!env.contains(kv.substr(0, kv.find('=')))) vars.push_back(kv);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = QUELM_BINARY, verb = "mcp";
    char* argv[] = {prog.data(), verb.data(), nullptr};
    const std::string err_path = err_file.string();
    pid_ = fork();
    if (pid_ == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (err >= 0) dup2(err, 2);
      execve(prog.c_str(), argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~LiveServer() {
    close_input();
    close_output();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  pid_t pid() const { return pid_; }

  bool send(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = write(in_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send_message(const Json& message) { return send(util::dump(message) + "\n"); }

  // The next message with this id, skipping others (log notifications,
  // answers to other requests), which are kept in seen().
  Json answer(const Json& id) {
    while (auto line = next_line()) {
      Json j = Json::parse(*line, nullptr, false);
      if (j.is_object() && j.contains("id") && j["id"] == id) return j;
      seen_.push_back(std::move(j));
    }
    return Json();
  }
  // Whether a message with this id was skipped so far.
  bool seen(const Json& id) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const Json& j) { return j.is_object() && j.contains("id") && j["id"] == id; });
  }

  Json call(int id, std::string tool, Json arguments) {
    send_message(Json{{"jsonrpc", "2.0"},
                      {"id", id},
                      {"method", "tools/call"},
                      {"params", Json{{"name", std::move(tool)}, {"arguments", std::move(arguments)}}}});
    return answer(id);
  }

  void initialize() {
    send_message(Json{{"jsonrpc", "2.0"},
                      {"id", 0},
                      {"method", "initialize"},
                      {"params", Json{{"protocolVersion", "2025-06-18"},
                                      {"capabilities", Json::object()},
                                      {"clientInfo", Json{{"name", "test"}, {"version", "1"}}}}}});
    EXPECT_TRUE(answer(0).contains("result"));
    send_message(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }

  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  void close_output() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // The peak resident set of the running server, in kB (0 when unknown).
  long peak_rss_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return 0;
  }

  // Waits for the server to end: its exit status, -1 when a signal ended
  // it, -2 when it was still running after `seconds` (it is then killed).
  int wait(int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      usleep(10000);
    }
    return -2;
  }

 private:
  std::optional<std::string> next_line() {
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return std::nullopt;
      char buf[65536];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string buffer_;
  std::vector<Json> seen_;
};

class McpSession : public ::testing::Test {
 protected:
  TempDir t;
  fs::path vault = t.path / "vault";
  fs::path index = t.path / "cache" / "index.db";
  std::map<std::string, std::string> env{{"VORNA_VAULT", vault.string()},
                                         {"VORNA_VAULT_INDEX", index.string()}};

  void SetUp() override {
    spit(vault / "Raw/alpha.md", "---\ntype: raw\ntitle: Alpha\ntags: sea\n---\n\nA walrus on ice.\n");
    ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  }

  testing_support::ProgramResult cli(std::vector<std::string> args) {
    std::map<std::string, std::optional<std::string>> vars(env.begin(), env.end());
    return run_program({.args = std::move(args), .env = vars, .timeout = std::chrono::seconds(60)});
  }

  // The verb's own --json answer, as the tool's structured content holds it.
  Json verb_json(std::vector<std::string> args) {
    args.push_back("--json");
    const auto r = cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
  }
};

std::size_t hit_count(const Json& answer) {
  const Json& hits = answer["result"]["structuredContent"]["hits"];
  EXPECT_TRUE(hits.is_array()) << answer.dump();
  return hits.is_array() ? hits.size() : 0;
}

TEST_F(McpSession, AnswersFollowTheIndexAsOthersChangeIt) {
  LiveServer server(env, t.path / "err.txt");
  server.initialize();
  int id = 1;
  auto search = [&](const std::string& word) { return server.call(id++, "search", Json{{"query", word}}); };

  const Json first = search("walrus");
  EXPECT_EQ(first["result"]["structuredContent"]["hits"], verb_json({"search", "walrus"})) << first.dump();

  // Written by the server itself.
  const Json written = server.call(id++, "note", Json{{"title", "Narwhal"}, {"body", "A narwhal tusk."}});
  ASSERT_EQ(written["result"]["isError"], false) << written.dump();
  EXPECT_EQ(hit_count(search("narwhal")), 1u);

  // Indexed in place by another process.
  spit(vault / "Raw/orca.md", "---\ntype: raw\ntitle: Orca\ntags: sea\n---\n\nAn orca hunts.\n");
  ASSERT_EQ(cli({"reindex"}).status, 0);
  EXPECT_EQ(hit_count(search("orca")), 1u);
  const Json tags = server.call(id++, "tags", Json::object());
  EXPECT_EQ(tags["result"]["structuredContent"]["tags"], verb_json({"tags"})) << tags.dump();

  // Removed and rebuilt from scratch by another process: another file.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(index.string() + suffix);
  spit(vault / "Raw/seal.md", "---\ntype: raw\ntitle: Seal\n---\n\nA seal sleeps.\n");
  ASSERT_EQ(cli({"reindex", "--all"}).status, 0);
  EXPECT_EQ(hit_count(search("seal")), 1u);
  EXPECT_EQ(hit_count(search("orca")), 1u);
  const Json listed = server.call(id++, "list", Json::object());
  EXPECT_EQ(listed["result"]["structuredContent"]["notes"], verb_json({"list"})) << listed.dump();

  server.close_input();
  EXPECT_EQ(server.wait(30), 0);
}

// Another vault's commands share the server's index file meanwhile: every
// answer still comes from the server's own vault, never the other's notes
// or snippets.
TEST_F(McpSession, AnotherVaultSharingTheIndexNeverReachesTheAnswers) {
  LiveServer server(env, t.path / "err.txt");
  server.initialize();
  const fs::path other = t.path / "other";
  spit(other / "Raw/walrus-too.md",
       "---\ntype: raw\ntitle: Other walrus\n---\n\nA walrus elsewhere, narwhal.\n");
  auto other_cli = [&](std::vector<std::string> args) {
    return run_program({.args = std::move(args),
                        .env = {{"VORNA_VAULT", other.string()}, {"VORNA_VAULT_INDEX", index.string()}},
                        .timeout = std::chrono::seconds(60)});
  };
  int id = 1;
  for (const auto& step : {std::vector<std::string>{"reindex"}, {"list"}, {"reindex", "--all"}}) {
    ASSERT_EQ(other_cli(step).status, 0);
    ASSERT_NE(other_cli({"search", "narwhal"}).out, "");
    const Json walrus = server.call(id++, "search", Json{{"query", "walrus"}});
    EXPECT_EQ(walrus["result"]["structuredContent"]["hits"], verb_json({"search", "walrus"}))
        << walrus.dump();
    EXPECT_EQ(hit_count(walrus), 1u) << walrus.dump();
    EXPECT_EQ(hit_count(server.call(id++, "search", Json{{"query", "narwhal"}})), 0u);
    const Json listed = server.call(id++, "list", Json::object());
    EXPECT_EQ(listed["result"]["structuredContent"]["notes"].size(), 1u) << listed.dump();
  }
  server.close_input();
  EXPECT_EQ(server.wait(30), 0);
}

// A client that goes away with calls still unanswered: the server ends on
// its own, without a crash.
TEST_F(McpSession, AClientClosingMidCallEndsTheServerQuietly) {
  LiveServer server(env, t.path / "err.txt");
  server.initialize();
  std::string calls;
  for (int i = 1; i <= 200; ++i) {
    calls += util::dump(Json{{"jsonrpc", "2.0"},
                             {"id", i},
                             {"method", "tools/call"},
                             {"params", Json{{"name", "list"}, {"arguments", Json::object()}}}}) +
             "\n";
  }
  ASSERT_TRUE(server.send(calls));
  server.close_output();
  server.close_input();
  EXPECT_EQ(server.wait(60), 0);
}

Json request(const Json& id, std::string_view method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json clip_call(const Json& id, const std::string& url) {
  return request(id, "tools/call", Json{{"name", "clip"}, {"arguments", Json{{"url", url}}}});
}

// A ping sent while a clip waits on a stalled page is answered first; a
// cancelled clip is stopped and never answered, and the server goes on.
TEST_F(McpSession, PingAndCancellationDoNotWaitForASlowClip) {
  using std::chrono::milliseconds;
  testing_support::LocalServer pages([&](httplib::Server& s) {
    s.Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
      testing_support::stall(pages.stopping(), milliseconds(3000));
      res.set_content("<html><body><article><p>Late words.</p></article></body></html>", "text/html");
    });
  });
  LiveServer server(env, t.path / "err.txt");
  server.initialize();

  ASSERT_TRUE(server.send_message(clip_call(1, pages.url("/stalls"))));
  ASSERT_TRUE(server.send_message(request(2, "ping")));
  EXPECT_EQ(server.answer(2)["result"], Json::object());
  EXPECT_FALSE(server.seen(1)) << "the ping waited for the clip";
  EXPECT_TRUE(server.answer(1).contains("result"));

  ASSERT_TRUE(server.send_message(clip_call(3, pages.url("/stalls"))));
  ASSERT_TRUE(server.send_message(
      Json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 3}}}}));
  // Past the time the page takes, a clip still running would have answered
  // before the ping sent now.
  std::this_thread::sleep_for(milliseconds(4000));
  ASSERT_TRUE(server.send_message(request(4, "ping")));
  EXPECT_EQ(server.answer(4)["result"], Json::object());
  EXPECT_FALSE(server.seen(3)) << "a cancelled call was answered";
  EXPECT_EQ(server.call(5, "doctor", Json::object())["result"]["isError"], false);
  server.close_input();
  EXPECT_EQ(server.wait(30), 0);
}

// Every URI resources/list gives is a URI (reserved and non-ASCII bytes
// percent-encoded) that resources/read reads back; the session is
// initialized once.
TEST_F(McpSession, ListedResourcesReadBackAndInitializeComesOnce) {
  const std::string awkward = "Raw/a <b> #c 50% \xC3\xA9t\xC3\xA9?.md";
  spit(vault / awkward, "---\ntype: raw\ntitle: Awkward\n---\n\nOdd name.\n");
  LiveServer server(env, t.path / "err.txt");
  server.initialize();
  ASSERT_TRUE(server.send_message(request(1, "initialize", Json{{"protocolVersion", "2025-06-18"}})));
  EXPECT_EQ(server.answer(1)["error"]["code"], -32600);

  ASSERT_TRUE(server.send_message(request(2, "resources/list")));
  const Json listed = server.answer(2)["result"]["resources"];
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  bool found = false;
  int id = 3;
  for (const auto& r : listed) {
    const std::string uri = r["uri"];
    EXPECT_EQ(uri.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                    "-._~/!$&'()*+,;=:@%"),
              std::string::npos)
        << uri;
    ASSERT_TRUE(server.send_message(request(id, "resources/read", Json{{"uri", uri}})));
    const Json read = server.answer(id++);
    ASSERT_TRUE(read.contains("result")) << uri << ": " << read.dump();
    EXPECT_EQ(read["result"]["contents"][0]["uri"], uri);
    if (r["name"] == awkward) {
      found = true;
      EXPECT_NE(read["result"]["contents"][0]["text"].get<std::string>().find("Odd name."),
                std::string::npos);
    }
  }
  EXPECT_TRUE(found) << listed.dump();
  server.close_input();
  EXPECT_EQ(server.wait(30), 0);
}

// A 50 MB message is refused without being held: the server's peak memory
// stays far below the message's size, and it goes on answering.
TEST_F(McpSession, AFiftyMegabyteMessageIsRefusedWithoutBeingHeld) {
  LiveServer server(env, t.path / "err.txt");
  server.initialize();
  // Measured from the server's own peak so far, which sanitized builds
  // raise well above a plain build's.
  const long before = server.peak_rss_kb();
  const std::string chunk(1u << 20, 'a');
  ASSERT_TRUE(server.send(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"note","arguments":{"title":"Big","body":")"));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(server.send(chunk));
  ASSERT_TRUE(server.send("\"}}}\n"));
  ASSERT_TRUE(server.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                          "\n"));
  const Json pong = server.answer(2);
  EXPECT_EQ(pong["result"], Json::object()) << pong.dump();
  // Holding the message would take 50 MiB more at least.
  EXPECT_LT(server.peak_rss_kb() - before, 20 * 1024);
  EXPECT_FALSE(fs::exists(vault / "Raw/big.md"));
  server.close_input();
  EXPECT_EQ(server.wait(30), 0);
}

}  // namespace
