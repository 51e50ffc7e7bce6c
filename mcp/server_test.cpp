// The protocol server on its own: the lifecycle per session, requests
// answered concurrently by workers, cancellation and completion.
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "util/cancel.h"

namespace mcp {
namespace {

using util::Json;

// What the server wrote, waited for by id.
class Outbox {
 public:
  // Each message the server writes is appended under the mutex and wakes every waiter. The lambda
  // holds this, so the Outbox must outlive the server writing through it; each test gets that by
  // declaring it before the server.
  Writer writer() {
    return [this](const Json& m) {
      const std::lock_guard guard(mutex_);
      sent_.push_back(m);
      changed_.notify_all();
    };
  }
  // The answer to `id`; null when none came within a minute.
  Json wait_for(const Json& id) {
    std::unique_lock lock(mutex_);
    Json found;
    // The predicate rescans every message on each wake, so an answer written before the call is
    // found at once. With several matches the last is kept. A message without an id, such as a
    // notification, never matches.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& m : sent_) {
        if (m.contains("id") && m["id"] == id) found = m;
      }
      return !found.is_null();
    });
    return found;
  }
  // The messages sent with `method`.
  std::vector<Json> with_method(std::string_view method) {
    const std::lock_guard guard(mutex_);
    std::vector<Json> found;
    for (const auto& m : sent_) {
      // Reads only what has been written so far, without waiting; a message with no method never
      // matches a non-empty name.
      if (m.value("method", "") == method) found.push_back(m);
    }
    return found;
  }
  // Unlike wait_for, checks once without waiting, so it can show that an answer has not come yet.
  bool answered(const Json& id) {
    const std::lock_guard guard(mutex_);
    return std::any_of(sent_.begin(), sent_.end(),
                       [&](const Json& m) { return m.contains("id") && m["id"] == id; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> sent_;
};

// A tool that holds its call until released (or cancelled), telling when
// it started and whether it saw the cancellation.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool released = false;
  bool saw_cancel = false;

  // Returns once the tool is running, so requests sent after it are read while the call is held.
  void wait_started() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  void release() {
    const std::lock_guard guard(mutex);
    released = true;
    changed.notify_all();
  }
};

Handlers handlers(Gate& gate) {
  Handlers h;
  h.server_name = "test";
  h.server_version = "0";
  Tool hold;
  hold.name = "hold";
  hold.description = "waits";
  hold.input_schema = Json{{"type", "object"}};
  // The gate is captured by reference, so the Gate must outlive every call the server makes to
  // this tool.
  hold.call = [&gate](const Json&) -> std::expected<ToolResult, CallError> {
    std::unique_lock lock(gate.mutex);
    gate.started = true;
    gate.changed.notify_all();
    // release() notifies, but the 5 ms timeout also makes the loop recheck
    // util::cancel_requested() on its own. It ends on release or cancellation, and saw_cancel
    // records whether cancellation was requested.
    while (!gate.released && !util::cancel_requested())
      gate.changed.wait_for(lock, std::chrono::milliseconds(5));
    gate.saw_cancel = util::cancel_requested();
    gate.changed.notify_all();
    return ToolResult{Json::object(), {"done"}, false};
  };
  h.tools.push_back(std::move(hold));
  h.resource_templates.push_back({"vault:{+path}", "note", "a note", "text/markdown"});
  // Offers 150 notes under Raw/ and one under Inbox/ for the argument path, filtered by prefix.
  // Value "In" leaves 1, and value "Raw/" leaves all 150, more than one answer shows. Any other
  // argument gets none.
  h.complete = [](std::string_view, std::string_view argument, std::string_view value) {
    std::vector<std::string> all;
    if (argument != "path") return all;
    for (int i = 0; i < 150; ++i) all.push_back("Raw/n" + std::to_string(i) + ".md");
    all.push_back("Inbox/today.md");
    std::erase_if(all, [&](const std::string& p) { return !p.starts_with(value); });
    return all;
  };
  return h;
}

// One JSON-RPC request line as a client sends it; params is an empty object unless given.
std::string request(const Json& id, std::string_view method, Json params = Json::object()) {
  return util::dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

std::string init(const Json& id) {
  return request(id, "initialize", Json{{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()}});
}

std::string call_hold(const Json& id) { return request(id, "tools/call", Json{{"name", "hold"}}); }

TEST(McpServer, InitializesOncePerSession) {
  Gate gate;
  Outbox out;
  Server server(handlers(gate), out.writer(), {});
  // handle_line replies through the writer rather than returning, so the reply is awaited by id.
  server.handle_line(init(1));
  const Json first = out.wait_for(1);
  ASSERT_TRUE(first.contains("result")) << first.dump();
  EXPECT_EQ(first["result"]["capabilities"]["completions"], Json::object());
  EXPECT_EQ(first["result"]["capabilities"]["logging"], Json::object());

  // A second initialize on the same session is refused with kInvalidRequest.
  server.handle_line(init(2));
  const Json again = out.wait_for(2);
  ASSERT_TRUE(again.contains("error")) << again.dump();
  EXPECT_EQ(again["error"]["code"], kInvalidRequest);

  // Another session starts afresh; without logging on offer it is not
  // declared, nor served.
  server.offer_logging(false);
  // answer() takes the session explicitly and returns the reply directly, so a fresh Session
  // stands for a new client, apart from the one handle_line serves.
  Session other;
  const auto answer = server.answer(Json::parse(init(3)), other);
  ASSERT_TRUE(answer && answer->contains("result")) << (answer ? answer->dump() : "none");
  EXPECT_FALSE((*answer)["result"]["capabilities"].contains("logging"));
  // With logging not offered, setLevel is unknown to this session (kMethodNotFound), not merely
  // refused.
  const auto level = server.answer(Json::parse(request(4, "logging/setLevel", {{"level", "info"}})), other);
  EXPECT_EQ((*level)["error"]["code"], kMethodNotFound);
}

// A ping read while a tool call is held is answered at once; the held call
// is answered when released.
TEST(McpServer, PingIsAnsweredWhileACallIsHeld) {
  Gate gate;
  Outbox out;
  // The ping must be answered while the held call still runs, so this server has to serve requests
  // side by side.
  Server server(handlers(gate), out.writer(), {}, 2);
  server.handle_line(init(0));
  server.handle_line(call_hold(1));
  gate.wait_started();
  server.handle_line(request(2, "ping"));
  EXPECT_EQ(out.wait_for(2)["result"], Json::object());
  // Still unanswered because the gate is not released, so the ping overtook the held call.
  EXPECT_FALSE(out.answered(1));
  gate.release();
  EXPECT_EQ(out.wait_for(1)["result"]["isError"], false);
}

// A cancelled call sees the cancellation, stops, and gets no answer; calls
// after it, and a cancellation of something unknown, change nothing.
TEST(McpServer, ACancelledCallStopsAndIsNotAnswered) {
  Gate gate;
  Outbox out;
  Server server(handlers(gate), out.writer(), {}, 2);
  server.handle_line(init(0));
  server.handle_line(call_hold("a"));
  gate.wait_started();
  // Cancelling ids that name no running request, one a string and one a number, must neither fail
  // nor touch the held call; as notifications they get no answer.
  for (const Json& unknown : {Json("zzz"), Json(1)}) {
    server.handle_line(util::dump(Json{
        {"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", unknown}}}}));
  }
  server.handle_line(util::dump(Json{{"jsonrpc", "2.0"},
                                     {"method", "notifications/cancelled"},
                                     {"params", {{"requestId", "a"}, {"reason", "user"}}}}));
  // The ping's answer shows the server still reads and answers after the cancellations.
  server.handle_line(request(5, "ping"));
  EXPECT_EQ(out.wait_for(5)["result"], Json::object());
  {
    // Waits under the gate's mutex, which the tool holds when it sets saw_cancel and notifies.
    std::unique_lock lock(gate.mutex);
    gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.saw_cancel; });
    EXPECT_TRUE(gate.saw_cancel);
  }
  // The same id again is a new request, answered.
  gate.release();
  // The gate was released first because this call runs the same tool and would otherwise be held.
  // Reusing id "a" is accepted as a new request once the cancelled one is done.
  server.handle_line(call_hold("a"));
  EXPECT_EQ(out.wait_for("a")["result"]["isError"], false);
}

TEST(McpServer, CompletesTemplateArguments) {
  Gate gate;
  Outbox out;
  Server server(handlers(gate), out.writer(), {});
  server.handle_line(init(0));
  // Sends one completion/complete request and waits for its answer by id.
  auto complete = [&](int id, Json ref, Json argument) {
    server.handle_line(
        request(id, "completion/complete", Json{{"ref", std::move(ref)}, {"argument", std::move(argument)}}));
    return out.wait_for(id);
  };
  const Json vault_ref{{"type", "ref/resource"}, {"uri", "vault:{+path}"}};

  const Json inbox = complete(1, vault_ref, {{"name", "path"}, {"value", "In"}})["result"]["completion"];
  // Only Inbox/today.md starts with "In", and since all matches are shown, hasMore is false.
  EXPECT_EQ(inbox["values"], Json::array({"Inbox/today.md"}));
  EXPECT_EQ(inbox["hasMore"], false);

  const Json raw = complete(2, vault_ref, {{"name", "path"}, {"value", "Raw/"}})["result"]["completion"];
  // The 150 matches exceed what one answer holds: kCompletionValues of them are shown, total still
  // counts all 150, and hasMore is true.
  EXPECT_EQ(raw["values"].size(), kCompletionValues);
  EXPECT_EQ(raw["total"], 150);
  EXPECT_EQ(raw["hasMore"], true);

  struct Bad {
    Json ref;
    Json argument;
  };
  // Each of these must be kInvalidParams: a template the server does not list, a prompt the
  // handlers do not define, and an argument without a value.
  for (const auto& [ref, argument] : std::vector<Bad>{
           {Json{{"type", "ref/resource"}, {"uri", "other:{x}"}}, Json{{"name", "x"}, {"value", ""}}},
           {Json{{"type", "ref/prompt"}, {"name", "p"}}, Json{{"name", "x"}, {"value", ""}}},
           {vault_ref, Json{{"name", "path"}}}}) {
    const Json answer = complete(3, ref, argument);
    EXPECT_EQ(answer["error"]["code"], kInvalidParams) << answer.dump();
  }
}

// Subscriptions reach the front end's hooks; the notices it gives reach an
// initialized client through the writer; a tool that may write tells the
// front end, a read-only one does not. A transport without them declares
// and serves neither.
TEST(McpServer, SubscriptionsReachTheFrontEndAndItsNoticesTheClient) {
  Gate gate;
  Outbox out;
  std::vector<std::string> subscribed;
  int changes = 0;
  Handlers h = handlers(gate);
  // Refuses any uri not under vault:, and its error becomes the subscribe answer's error.
  h.subscribe = [&](std::string_view uri) -> std::expected<void, CallError> {
    if (!uri.starts_with("vault:")) return std::unexpected(CallError{kInvalidParams, "not a note"});
    subscribed.emplace_back(uri);
    return {};
  };
  h.unsubscribe = [&](std::string_view uri) { std::erase(subscribed, std::string(uri)); };
  // Counts how often the server reports a change after a tool call.
  h.after_change = [&] { ++changes; };
  for (const bool read_only : {true, false}) {
    Tool t;
    t.name = read_only ? "look" : "write";
    t.description = t.name;
    t.input_schema = Json{{"type", "object"}};
    // readOnlyHint is all that tells the two tools apart: only write, marked false, should lead
    // the server to call after_change.
    t.annotations = Json{{"readOnlyHint", read_only}};
    t.call = [](const Json&) -> std::expected<ToolResult, CallError> {
      return ToolResult{nullptr, {}, false};
    };
    h.tools.push_back(std::move(t));
  }
  Server server(std::move(h), out.writer(), {});

  // Notices given before any session is initialized.
  server.resource_updated("vault:a.md");
  server.resource_list_changed();
  server.handle_line(init(0));
  EXPECT_EQ(out.wait_for(0)["result"]["capabilities"]["resources"],
            (Json{{"subscribe", true}, {"listChanged", true}}));
  // The earlier update was not written.
  EXPECT_TRUE(out.with_method("notifications/resources/updated").empty()) << "sent before initialize";

  server.handle_line(request(1, "resources/subscribe", {{"uri", "vault:a.md"}}));
  EXPECT_EQ(out.wait_for(1)["result"], Json::object());
  server.handle_line(request(2, "resources/subscribe", {{"uri", "http://x"}}));
  EXPECT_EQ(out.wait_for(2)["error"]["code"], kInvalidParams);
  // A subscribe without a uri is kInvalidParams too, and neither refused request adds to
  // subscribed.
  server.handle_line(request(3, "resources/subscribe", Json::object()));
  EXPECT_EQ(out.wait_for(3)["error"]["code"], kInvalidParams);
  EXPECT_EQ(subscribed, std::vector<std::string>{"vault:a.md"});
  server.handle_line(request(4, "resources/unsubscribe", {{"uri", "vault:a.md"}}));
  EXPECT_EQ(out.wait_for(4)["result"], Json::object());
  EXPECT_TRUE(subscribed.empty());

  server.handle_line(request(5, "tools/call", {{"name", "look"}}));
  // changes is read only after the answer arrives, so the test expects after_change to have run by
  // then.
  out.wait_for(5);
  EXPECT_EQ(changes, 0);
  server.handle_line(request(6, "tools/call", {{"name", "write"}}));
  out.wait_for(6);
  EXPECT_EQ(changes, 1);

  server.resource_updated("vault:a.md");
  server.resource_list_changed();
  // Read without waiting, so these counts rely on the notices being written before the calls
  // return. One of each means the notices from before initialize were dropped, not held back.
  const auto updated = out.with_method("notifications/resources/updated");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]["params"], (Json{{"uri", "vault:a.md"}}));
  // A notification carries no id.
  EXPECT_FALSE(updated[0].contains("id"));
  EXPECT_EQ(out.with_method("notifications/resources/list_changed").size(), 1u);

  // A transport that cannot deliver notices turns them off. A new session then declares subscribe
  // and listChanged false and treats subscribe as an unknown method.
  server.offer_subscriptions(false);
  Session other;
  const auto answer = server.answer(Json::parse(init(7)), other);
  EXPECT_EQ((*answer)["result"]["capabilities"]["resources"],
            (Json{{"subscribe", false}, {"listChanged", false}}));
  const auto refused =
      server.answer(Json::parse(request(8, "resources/subscribe", {{"uri", "vault:a.md"}})), other);
  EXPECT_EQ((*refused)["error"]["code"], kMethodNotFound);
}

}  // namespace
}  // namespace mcp
