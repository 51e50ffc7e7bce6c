#include "mcp/server.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace mcp {

namespace {

using util::Json;

constexpr std::array<std::string_view, 8> kLevels{"debug", "info",     "notice", "warning",
                                                  "error", "critical", "alert",  "emergency"};

std::optional<int> level_rank(std::string_view level) {
  const auto it = std::find(kLevels.begin(), kLevels.end(), level);
  if (it == kLevels.end()) return std::nullopt;
  return static_cast<int>(it - kLevels.begin());
}

bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

CallError invalid_params(std::string message) { return {kInvalidParams, std::move(message)}; }

}  // namespace

Server::Server(Handlers handlers, Writer writer, LogSink log_sink)
    : handlers_(std::move(handlers)), writer_(std::move(writer)), log_sink_(std::move(log_sink)) {}

void Server::send_error(const Json& id, int code, std::string_view message) {
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = id;
  Json e = Json::object();
  e["code"] = code;
  e["message"] = std::string(message);
  j["error"] = std::move(e);
  writer_(j);
}

void Server::handle_oversized() {
  send_error(nullptr, kInvalidRequest,
             "message too large: over " + std::to_string(kMaxMessageBytes) + " bytes");
}

void Server::handle(const LineReader::Next& next) {
  if (next.status == LineReader::Status::TooLong) {
    handle_oversized();
  } else {
    handle_line(next.line);
  }
}

void Server::log(std::string_view level, std::string_view message) {
  const auto rank = level_rank(level);
  if (client_level_ && rank && *rank >= *client_level_) {
    Json params = Json::object();
    params["level"] = std::string(level);
    params["logger"] = handlers_.server_name;
    params["data"] = std::string(message);
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    j["method"] = "notifications/message";
    j["params"] = std::move(params);
    writer_(j);
    return;
  }
  if (log_sink_) log_sink_(message);
}

void Server::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  const Json message = util::parse_untrusted(line);
  if (message.is_discarded()) {
    send_error(nullptr, kParseError, "parse error: not a JSON message");
    return;
  }
  handle_message(message);
}

void Server::handle_message(const Json& message) {
  if (!message.is_object()) {
    send_error(nullptr, kInvalidRequest, "invalid request: a message is one JSON object");
    return;
  }
  const auto method_it = message.find("method");
  const auto id_it = message.find("id");
  const bool has_id = id_it != message.end();
  if (method_it == message.end()) {
    // A response to a request of ours (we send none), or junk.
    if (message.contains("result") || message.contains("error")) return;
    send_error(has_id && valid_id(*id_it) ? *id_it : Json(nullptr), kInvalidRequest,
               "invalid request: no method");
    return;
  }
  if (has_id && !valid_id(*id_it)) {
    send_error(nullptr, kInvalidRequest, "invalid request: an id is a string or an integer");
    return;
  }
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0" || !method_it->is_string()) {
    if (has_id) send_error(*id_it, kInvalidRequest, "invalid request: not a JSON-RPC 2.0 request");
    return;
  }
  const std::string method = method_it->get<std::string>();
  Json params = Json::object();
  if (const auto p = message.find("params"); p != message.end()) {
    if (!p->is_object() && !p->is_null()) {
      if (has_id) send_error(*id_it, kInvalidParams, "invalid params: params is an object");
      return;
    }
    if (p->is_object()) params = *p;
  }

  if (!has_id) {
    // Notifications get no answer. The client's `initialized` needs no
    // action; cancellations come too late, as calls run one at a time.
    return;
  }
  const Json& id = *id_it;
  if (!initialized_ && method != "initialize" && method != "ping") {
    send_error(id, kInvalidRequest, "server not initialized: send initialize first");
    return;
  }
  auto result = dispatch(method, params);
  if (!result) {
    send_error(id, result.error().code, result.error().message);
    return;
  }
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = id;
  j["result"] = std::move(*result);
  writer_(j);
}

std::expected<Json, CallError> Server::dispatch(std::string_view method, const Json& params) {
  if (method == "initialize") return initialize(params);
  if (method == "ping") return Json::object();
  if (method == "tools/list") {
    Json tools = Json::array();
    for (const Tool& t : handlers_.tools) {
      Json j = Json::object();
      j["name"] = t.name;
      if (!t.title.empty()) j["title"] = t.title;
      j["description"] = t.description;
      j["inputSchema"] = t.input_schema;
      if (!t.output_schema.is_null()) j["outputSchema"] = t.output_schema;
      if (!t.annotations.is_null()) j["annotations"] = t.annotations;
      tools.push_back(std::move(j));
    }
    Json r = Json::object();
    r["tools"] = std::move(tools);
    return r;
  }
  if (method == "tools/call") return call_tool(params);
  if (method == "resources/list") return list_resources(params);
  if (method == "resources/templates/list") {
    Json list = Json::array();
    for (const auto& t : handlers_.resource_templates) {
      Json j = Json::object();
      j["uriTemplate"] = t.uri_template;
      j["name"] = t.name;
      j["description"] = t.description;
      j["mimeType"] = t.mime_type;
      list.push_back(std::move(j));
    }
    Json r = Json::object();
    r["resourceTemplates"] = std::move(list);
    return r;
  }
  if (method == "resources/read") return read_resource(params);
  if (method == "logging/setLevel") return set_level(params);
  return std::unexpected(CallError{kMethodNotFound, "method not found: " + std::string(method)});
}

Json Server::initialize(const Json& params) {
  std::string_view chosen = kProtocolVersions[0];
  if (const auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) {
    const auto& asked = v->get_ref<const std::string&>();
    for (const auto known : kProtocolVersions) {
      if (known == asked) chosen = known;
    }
  }
  initialized_ = true;
  Json caps = Json::object();
  caps["tools"] = Json{{"listChanged", false}};
  caps["resources"] = Json{{"subscribe", false}, {"listChanged", false}};
  caps["logging"] = Json::object();
  Json info = Json::object();
  info["name"] = handlers_.server_name;
  info["version"] = handlers_.server_version;
  Json r = Json::object();
  r["protocolVersion"] = std::string(chosen);
  r["capabilities"] = std::move(caps);
  r["serverInfo"] = std::move(info);
  if (!handlers_.instructions.empty()) r["instructions"] = handlers_.instructions;
  return r;
}

std::expected<Json, CallError> Server::call_tool(const Json& params) {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return std::unexpected(invalid_params("tools/call needs a tool name"));
  const auto tool = std::find_if(handlers_.tools.begin(), handlers_.tools.end(), [&](const Tool& t) {
    return t.name == name->get_ref<const std::string&>();
  });
  if (tool == handlers_.tools.end()) {
    return std::unexpected(invalid_params("unknown tool: " + name->get<std::string>()));
  }
  Json arguments = Json::object();
  if (const auto a = params.find("arguments"); a != params.end() && !a->is_null()) {
    if (!a->is_object()) return std::unexpected(invalid_params("tool arguments are an object"));
    arguments = *a;
  }
  auto result = tool->call(arguments);
  if (!result) return std::unexpected(result.error());
  Json content = Json::array();
  for (const auto& text : result->text) {
    Json block = Json::object();
    block["type"] = "text";
    block["text"] = text;
    content.push_back(std::move(block));
  }
  Json r = Json::object();
  r["content"] = std::move(content);
  if (!result->structured.is_null()) r["structuredContent"] = std::move(result->structured);
  r["isError"] = result->is_error;
  return r;
}

std::expected<Json, CallError> Server::list_resources(const Json& params) {
  std::size_t offset = 0;
  if (const auto c = params.find("cursor"); c != params.end() && !c->is_null()) {
    const std::string cursor = c->is_string() ? c->get<std::string>() : std::string();
    const auto [end, ec] = std::from_chars(cursor.data(), cursor.data() + cursor.size(), offset);
    if (cursor.empty() || ec != std::errc() || end != cursor.data() + cursor.size()) {
      return std::unexpected(invalid_params("invalid cursor"));
    }
  }
  const auto all = handlers_.list_resources ? handlers_.list_resources() : std::vector<Resource>{};
  if (offset > all.size()) return std::unexpected(invalid_params("invalid cursor"));
  Json list = Json::array();
  const std::size_t end = std::min(all.size(), offset + kResourcePage);
  for (std::size_t i = offset; i < end; ++i) {
    Json j = Json::object();
    j["uri"] = all[i].uri;
    j["name"] = all[i].name;
    j["mimeType"] = all[i].mime_type;
    list.push_back(std::move(j));
  }
  Json r = Json::object();
  r["resources"] = std::move(list);
  if (end < all.size()) r["nextCursor"] = std::to_string(end);
  return r;
}

std::expected<Json, CallError> Server::read_resource(const Json& params) {
  const auto uri = params.find("uri");
  if (uri == params.end() || !uri->is_string())
    return std::unexpected(invalid_params("resources/read needs a uri"));
  if (!handlers_.read_resource) return std::unexpected(CallError{kResourceNotFound, "resource not found"});
  auto text = handlers_.read_resource(uri->get_ref<const std::string&>());
  if (!text) return std::unexpected(text.error());
  Json c = Json::object();
  c["uri"] = text->uri;
  c["mimeType"] = text->mime_type;
  c["text"] = text->text;
  Json contents = Json::array();
  contents.push_back(std::move(c));
  Json r = Json::object();
  r["contents"] = std::move(contents);
  return r;
}

std::expected<Json, CallError> Server::set_level(const Json& params) {
  const auto level = params.find("level");
  const auto rank = level != params.end() && level->is_string()
                        ? level_rank(level->get_ref<const std::string&>())
                        : std::nullopt;
  if (!rank) return std::unexpected(invalid_params("unknown log level"));
  client_level_ = rank;
  return Json::object();
}

}  // namespace mcp
