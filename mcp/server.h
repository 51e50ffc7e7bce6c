#pragma once
// A Model Context Protocol server over JSON-RPC 2.0: the lifecycle, tools,
// resources and logging. It knows nothing of the vault; the front end gives
// it the tools and resources, and a writer that sends each outgoing message.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/line_reader.h"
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
};

// Receives each outgoing message, whole.
using Writer = std::function<void(const util::Json& message)>;
// Receives log lines meant for standard error.
using LogSink = std::function<void(std::string_view line)>;

// Resources listed per page of resources/list.
inline constexpr std::size_t kResourcePage = 500;

class Server {
 public:
  Server(Handlers handlers, Writer writer, LogSink log_sink);

  // Handles one incoming line.
  void handle_line(std::string_view line);
  // Answers a line that was over the size cap and was not read.
  void handle_oversized();
  // Handles what the reader gave: a line, or one over the cap.
  void handle(const LineReader::Next& next);
  // A log message: to the client when it asked for this level, else to the
  // log sink. Levels are syslog's: debug, info, notice, warning, error,
  // critical, alert, emergency.
  void log(std::string_view level, std::string_view message);

  bool initialized() const { return initialized_; }
  // Sends outgoing messages somewhere else from now on (a transport that
  // answers each request on its own connection).
  void set_writer(Writer writer) { writer_ = std::move(writer); }

 private:
  void handle_message(const util::Json& message);
  std::expected<util::Json, CallError> dispatch(std::string_view method, const util::Json& params);
  util::Json initialize(const util::Json& params);
  std::expected<util::Json, CallError> call_tool(const util::Json& params);
  std::expected<util::Json, CallError> list_resources(const util::Json& params);
  std::expected<util::Json, CallError> read_resource(const util::Json& params);
  std::expected<util::Json, CallError> set_level(const util::Json& params);
  void send_error(const util::Json& id, int code, std::string_view message);

  Handlers handlers_;
  Writer writer_;
  LogSink log_sink_;
  bool initialized_ = false;
  // The lowest level sent to the client; none until it sets one.
  std::optional<int> client_level_;
};

}  // namespace mcp
