#pragma once
// A Model Context Protocol server over JSON-RPC 2.0: the lifecycle, tools,
// resources, completion and logging. It knows nothing of the vault; the
// front end gives it the tools and resources, and a writer that sends each
// outgoing message. Requests may be answered concurrently: on workers of its
// own (a stream transport), or on the threads of the transport (HTTP).
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/line_reader.h"
#include "mcp/work_pool.h"
#include "util/json.h"

namespace mcp {

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;

// The protocol revisions served, newest first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                         "2024-11-05"};

struct ToolResult {
  // The tool's structured answer (an object), or null for none.
  util::Json structured;
  // The text blocks of the result's content.
  std::vector<std::string> text;
  bool is_error = false;
};

struct CallError {
  int code;
  std::string message;
};

struct Tool {
  std::string name;
  std::string title;
  std::string description;
  util::Json input_schema;
  util::Json output_schema;  // null: the tool has none
  util::Json annotations;  // hints about the tool's effects; null: none
  // Runs the tool on its arguments (an object). A CallError is a protocol
  // error (bad arguments); a failure of the work itself is a ToolResult
  // with is_error.
  std::function<std::expected<ToolResult, CallError>(const util::Json& arguments)> call;
};

struct Resource {
  std::string uri;
  std::string name;
  std::string mime_type;
};

struct ResourceTemplate {
  std::string uri_template;
  std::string name;
  std::string description;
  std::string mime_type;
};

struct ResourceText {
  std::string uri;
  std::string mime_type;
  std::string text;
};

struct Handlers {
  std::string server_name;
  std::string server_version;
  std::string instructions;
  std::vector<Tool> tools;
  std::function<std::vector<Resource>()> list_resources;
  std::vector<ResourceTemplate> resource_templates;
  std::function<std::expected<ResourceText, CallError>(std::string_view uri)> read_resource;
  // Values an argument of a resource template may take that begin with
  // `value` (completion/complete); none when unset.
  std::function<std::vector<std::string>(std::string_view uri_template, std::string_view argument,
                                         std::string_view value)>
      complete;
  // Subscriptions (resources/subscribe and unsubscribe): the front end
  // watches what is subscribed and tells Server::resource_updated and
  // Server::resource_list_changed. Unset: neither is offered.
  std::function<std::expected<void, CallError>(std::string_view uri)> subscribe;
  std::function<void(std::string_view uri)> unsubscribe;
  // Told after each call of a tool that is not read-only, which may have
  // changed resources.
  std::function<void()> after_change;
};

// Values completion/complete returns at most.
inline constexpr std::size_t kCompletionValues = 100;

// One client's place in the lifecycle: whether it initialized, and the log
// level it asked for. A stream transport has one; HTTP one per session.
struct Session {
  std::atomic<bool> initialized{false};
  // The lowest level sent to the client; -1 until it sets one.
  std::atomic<int> log_level{-1};
};

// Receives each outgoing message, whole.
using Writer = std::function<void(const util::Json& message)>;
// Receives log lines meant for standard error.
using LogSink = std::function<void(std::string_view line)>;

// Resources listed per page of resources/list.
inline constexpr std::size_t kResourcePage = 500;

class Server {
 public:
  // `workers`: how many requests of the stream transport run at once, off
  // the reading thread (0: each is answered before the next line is read).
  Server(Handlers handlers, Writer writer, LogSink log_sink, std::size_t workers = 0);
  // Waits for the requests still running; their answers are written.
  ~Server();

  // Handles one incoming line of the stream transport. Cheap requests
  // (ping, initialize, lists) and notifications (cancellation) are handled
  // at once; tool calls and resource reads go to the workers.
  void handle_line(std::string_view line);
  // Answers one message on the calling thread for `session`: the response,
  // or none for a notification or a request cancelled meanwhile. A
  // discarded value (what a failed parse gives) is answered as a parse
  // error.
  std::optional<util::Json> answer(const util::Json& message, Session& session);
  // Whether a message is a request to initialize.
  static bool is_initialize(const util::Json& message);
  // Declares and serves logging/setLevel (on by default). A transport that
  // cannot carry a message outside an answer turns it off.
  void offer_logging(bool offer) { offer_logging_ = offer; }
  // Declares and serves resource subscriptions and list changes when the
  // handlers can (on by default); off for a transport that cannot carry
  // a message outside an answer.
  void offer_subscriptions(bool offer) { offer_subscriptions_ = offer; }
  // Tells the stream transport's client that a resource it subscribed to
  // changed, or that the list of resources did. Sent through the same
  // writer as the answers; nothing before the client initialized.
  void resource_updated(std::string_view uri);
  void resource_list_changed();
  // Answers a line that was over the size cap and was not read.
  void handle_oversized();
  // Handles what the reader gave: a line, or one over the cap.
  void handle(const LineReader::Next& next);
  // A log message: to the client when it asked for this level, else to the
  // log sink. Levels are syslog's: debug, info, notice, warning, error,
  // critical, alert, emergency.
  void log(std::string_view level, std::string_view message);

  bool initialized() const { return session_.initialized; }
  // Sends outgoing messages somewhere else from now on (a transport that
  // answers each request on its own connection).
  void set_writer(Writer writer) { writer_ = std::move(writer); }

 private:
  // A request that passed the envelope checks, with its cancel flag.
  struct Request {
    util::Json id;
    std::string method;
    util::Json params;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  // Checks a message: a request to run, else nothing, with `reply` set to
  // the error to send when there is one. Notifications are acted on here.
  std::optional<Request> accept(const util::Json& message, Session& session, util::Json& reply);
  // Runs a request: its response, or none when it was cancelled.
  std::optional<util::Json> run(const Request& request, Session& session);
  void notify(std::string_view method, const util::Json& params, Session& session);
  void send(const util::Json& message);
  std::expected<util::Json, CallError> dispatch(std::string_view method, const util::Json& params,
                                                Session& session);
  std::expected<util::Json, CallError> initialize(const util::Json& params, Session& session);
  std::expected<util::Json, CallError> complete(const util::Json& params);
  std::expected<util::Json, CallError> call_tool(const util::Json& params);
  std::expected<util::Json, CallError> list_resources(const util::Json& params);
  std::expected<util::Json, CallError> read_resource(const util::Json& params);
  std::expected<util::Json, CallError> set_level(const util::Json& params, Session& session);
  std::expected<util::Json, CallError> subscription(std::string_view method, const util::Json& params);
  bool subscriptions_offered() const { return offer_subscriptions_ && handlers_.subscribe; }
  // Sends a notification to the stream transport's client once it is
  // initialized.
  void notify_client(std::string_view method, util::Json params);
  void send_error(const util::Json& id, int code, std::string_view message);

  Handlers handlers_;
  Writer writer_;
  std::mutex write_mutex_;
  LogSink log_sink_;
  bool offer_logging_ = true;
  bool offer_subscriptions_ = true;
  // The stream transport's one session.
  Session session_;
  // The requests running, by session and id, with their cancel flags.
  std::mutex flights_mutex_;
  std::map<std::pair<const Session*, std::string>, std::shared_ptr<std::atomic<bool>>> flights_;
  // Last: its threads stop before the rest goes.
  std::unique_ptr<WorkPool> pool_;
};

}  // namespace mcp
