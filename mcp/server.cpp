/*
 * Handles the server's JSON-RPC traffic. Each message passes through accept, which checks the
 * envelope, acts on notifications and records the request's cancel flag in flights_, keyed by
 * session and the id's dumped text. Then run dispatches by method inside a CancelScope, drops the
 * flight and builds the response unless the request was cancelled. The stream transport comes in
 * through handle or handle_line with its own session_ and may push slow methods to the WorkPool;
 * other transports call answer with their own Session. Every outgoing message goes through send,
 * which serializes calls to the writer under write_mutex_.
 */
#include "mcp/server.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "util/cancel.h"

namespace mcp {

namespace {

using util::Json;

// The index is the rank: debug is 0 and emergency is 7, so a larger rank is more severe and log
// can compare ranks with >=.
constexpr std::array<std::string_view, 8> kLevels{"debug", "info",     "notice", "warning",
                                                  "error", "critical", "alert",  "emergency"};

// The match is exact, so an unknown name or a different case such as "Info" gives nullopt.
std::optional<int> level_rank(std::string_view level) {
  const auto it = std::find(kLevels.begin(), kLevels.end(), level);
  if (it == kLevels.end()) return std::nullopt;
  return static_cast<int>(it - kLevels.begin());
}

// Floats, null, booleans, arrays and objects are refused. The integer 7 and the string "7" both
// pass and stay apart, because flights_ keys on the dumped text (7 versus "7" with quotes).
bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

CallError invalid_params(std::string message) { return {kInvalidParams, std::move(message)}; }

Json error_message(const Json& id, int code, std::string_view message) {
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = id;
  Json e = Json::object();
  e["code"] = code;
  e["message"] = std::string(message);
  j["error"] = std::move(e);
  return j;
}

// Requests that may take long (they reach the vault, the index or the
// network) and run on a worker; the rest are answered as they are read.
bool runs_on_worker(std::string_view method) {
  // initialize, ping, the tool and template lists and logging/setLevel stay on the reading thread.
  // So the session state they change is in place before the next line is read.
  return method == "tools/call" || method == "resources/read" || method == "resources/list" ||
         method == "completion/complete" || method == "resources/subscribe" ||
         method == "resources/unsubscribe";
}

}  // namespace

// Each worker gets four queue places; for example, 2 workers allow 8 queued requests. With 0
// workers no pool is made and handle_line answers every request before returning.
Server::Server(Handlers handlers, Writer writer, LogSink log_sink, std::size_t workers)
    : handlers_(std::move(handlers)), writer_(std::move(writer)), log_sink_(std::move(log_sink)) {
  // A full queue holds the reader back until a worker is free.
  if (workers > 0) pool_ = std::make_unique<WorkPool>(workers, 4 * workers);
}

// The pool is reset first so its threads finish while handlers_, writer_ and flights_ still exist,
// since queued jobs call run and send through this.
Server::~Server() { pool_.reset(); }

// The reader and the workers send concurrently; the lock keeps their messages whole and apart. The
// writer runs with the lock held, so a writer that calls send again would block on this
// non-recursive mutex.
void Server::send(const Json& message) {
  const std::lock_guard guard(write_mutex_);
  writer_(message);
}

void Server::send_error(const Json& id, int code, std::string_view message) {
  send(error_message(id, code, message));
}

// The id is null because the line was discarded unread, so its id is unknown.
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

// A message reaches the client only when its session_ set a level (log_level >= 0) and the level
// name is known and ranks at least that high. For example, after setLevel "warning" (rank 3),
// "error" (4) is sent and "info" (1) goes to the sink. An unknown level name always goes to the
// sink.
void Server::log(std::string_view level, std::string_view message) {
  const auto rank = level_rank(level);
  const int wanted = session_.log_level;
  if (wanted >= 0 && rank && *rank >= wanted) {
    Json params = Json::object();
    params["level"] = std::string(level);
    params["logger"] = handlers_.server_name;
    params["data"] = std::string(message);
    Json j = Json::object();
    j["jsonrpc"] = "2.0";
    j["method"] = "notifications/message";
    j["params"] = std::move(params);
    send(j);
    return;
  }
  if (log_sink_) log_sink_(message);
}

// Only session_ is checked, so these notifications follow the stream transport's lifecycle and are
// dropped silently until it initializes.
void Server::notify_client(std::string_view method, Json params) {
  if (!session_.initialized) return;
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["method"] = std::string(method);
  j["params"] = std::move(params);
  send(j);
}

void Server::resource_updated(std::string_view uri) {
  Json params = Json::object();
  params["uri"] = std::string(uri);
  notify_client("notifications/resources/updated", std::move(params));
}

void Server::resource_list_changed() {
  notify_client("notifications/resources/list_changed", Json::object());
}

// A line of only spaces, tabs or carriage returns gets no reply at all. A parse failure gives a
// discarded value, which accept answers as a parse error.
void Server::handle_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  const Json message = util::parse_untrusted(line);
  Json reply;
  auto request = accept(message, session_, reply);
  if (!request) {
    if (!reply.is_null()) send(reply);
    return;
  }
  if (pool_ && runs_on_worker(request->method)) {
    // The request is moved into the job, and the worker sends its answer itself. Answers may
    // therefore go out in a different order than the requests were read.
    pool_->run([this, request = std::move(*request)] {
      if (auto answer = run(request, session_)) send(*answer);
    });
    return;
  }
  if (auto answer = run(*request, session_)) send(*answer);
}

// Follows the same path as handle_line but always on the calling thread, with the caller's
// session. It gives nullopt for notifications, for responses from the client and for cancelled
// requests.
std::optional<Json> Server::answer(const Json& message, Session& session) {
  Json reply;
  auto request = accept(message, session, reply);
  if (!request) {
    if (reply.is_null()) return std::nullopt;
    return reply;
  }
  return run(*request, session);
}

bool Server::is_initialize(const Json& message) {
  if (!message.is_object()) return false;
  const auto method = message.find("method");
  return method != message.end() && *method == "initialize";
}

// The checks run in a fixed order: parse, shape, method, id, version, then params. An id is echoed
// in an error only after it is known to be valid. A message without an id gets a reply only for a
// parse, shape or missing-method error. For example, {"jsonrpc":"1.0","method":"x"} is dropped
// silently, while the same message with "id":3 gets an invalid-request error carrying id 3.
std::optional<Server::Request> Server::accept(const Json& message, Session& session, Json& reply) {
  if (message.is_discarded()) {
    reply = error_message(nullptr, kParseError, "parse error: not a JSON message");
    return std::nullopt;
  }
  if (!message.is_object()) {
    reply = error_message(nullptr, kInvalidRequest, "invalid request: a message is one JSON object");
    return std::nullopt;
  }
  const auto method_it = message.find("method");
  const auto id_it = message.find("id");
  const bool has_id = id_it != message.end();
  if (method_it == message.end()) {
    // A response to a request of ours (we send none), or junk.
    if (message.contains("result") || message.contains("error")) return std::nullopt;
    // An id of the wrong type is replaced by null rather than echoed back.
    reply = error_message(has_id && valid_id(*id_it) ? *id_it : Json(nullptr), kInvalidRequest,
                          "invalid request: no method");
    return std::nullopt;
  }
  if (has_id && !valid_id(*id_it)) {
    reply = error_message(nullptr, kInvalidRequest, "invalid request: an id is a string or an integer");
    return std::nullopt;
  }
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0" || !method_it->is_string()) {
    if (has_id) reply = error_message(*id_it, kInvalidRequest, "invalid request: not a JSON-RPC 2.0 request");
    return std::nullopt;
  }
  std::string method = method_it->get<std::string>();
  Json params = Json::object();
  if (const auto p = message.find("params"); p != message.end()) {
    if (!p->is_object() && !p->is_null()) {
      if (has_id) reply = error_message(*id_it, kInvalidParams, "invalid params: params is an object");
      return std::nullopt;
    }
    if (p->is_object()) params = *p;
  }
  // Notifications end here and never reach run, so they need no initialization check and never get
  // an answer.
  if (!has_id) {
    notify(method, params, session);
    return std::nullopt;
  }
  // Only initialize and ping are served before the session is initialized; any other request is
  // refused.
  if (!session.initialized && method != "initialize" && method != "ping") {
    reply = error_message(*id_it, kInvalidRequest, "server not initialized: send initialize first");
    return std::nullopt;
  }
  // The flag is shared with flights_ so that notify, on the reading thread, can set it while a
  // worker runs the request. A second request reusing a live id replaces the first one's entry, so
  // a later cancellation reaches only the newer request.
  Request request{*id_it, std::move(method), std::move(params), std::make_shared<std::atomic<bool>>(false)};
  const std::lock_guard guard(flights_mutex_);
  flights_[{&session, util::dump(request.id)}] = request.cancelled;
  return request;
}

void Server::notify(std::string_view method, const Json& params, Session& session) {
  // The client's `initialized` needs no action; a cancellation stops the
  // request it names, if it still runs, and keeps its answer back.
  if (method != "notifications/cancelled") return;
  // A requestId that is not in flight (finished, unknown, or from another session) changes
  // nothing.
  const auto id = params.find("requestId");
  if (id == params.end() || !valid_id(*id)) return;
  const std::lock_guard guard(flights_mutex_);
  if (const auto found = flights_.find({&session, util::dump(*id)}); found != flights_.end()) {
    *found->second = true;
  }
}

std::optional<Json> Server::run(const Request& request, Session& session) {
  std::expected<Json, CallError> result = std::unexpected(CallError{kInternalError, "internal error"});
  {
    // The cancel flag is installed only around dispatch.
    const util::CancelScope scope(request.cancelled.get());
    result = dispatch(request.method, request.params, session);
  }
  {
    const std::lock_guard guard(flights_mutex_);
    const auto found = flights_.find({&session, util::dump(request.id)});
    // Another request with the same id may have taken the place meanwhile.
    if (found != flights_.end() && found->second == request.cancelled) flights_.erase(found);
  }
  // A cancellation that arrives any time before this check holds back the answer, even when
  // dispatch succeeded. Once the flight is erased, a cancellation finds nothing.
  if (*request.cancelled) return std::nullopt;
  if (!result) return error_message(request.id, result.error().code, result.error().message);
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = request.id;
  j["result"] = std::move(*result);
  return j;
}

std::expected<Json, CallError> Server::dispatch(std::string_view method, const Json& params,
                                                Session& session) {
  // When logging, subscriptions or completion are not offered, their methods fall through to
  // method not found, like unknown names.
  if (method == "initialize") return initialize(params, session);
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
  if (method == "logging/setLevel" && offer_logging_) return set_level(params, session);
  if ((method == "resources/subscribe" || method == "resources/unsubscribe") && subscriptions_offered()) {
    return subscription(method, params);
  }
  if (method == "completion/complete" && handlers_.complete) return complete(params);
  return std::unexpected(CallError{kMethodNotFound, "method not found: " + std::string(method)});
}

std::expected<Json, CallError> Server::initialize(const Json& params, Session& session) {
  bool was = false;
  // The exchange lets exactly one initialize succeed per session, even if two arrive at once. A
  // later one gets invalid request, and the session stays initialized.
  if (!session.initialized.compare_exchange_strong(was, true)) {
    return std::unexpected(CallError{kInvalidRequest, "already initialized: a session is initialized once"});
  }
  // An asked version found in kProtocolVersions is echoed back. Any other version, or none, gets
  // the newest entry at index 0.
  std::string_view chosen = kProtocolVersions[0];
  if (const auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) {
    const auto& asked = v->get_ref<const std::string&>();
    for (const auto known : kProtocolVersions) {
      if (known == asked) chosen = known;
    }
  }
  Json caps = Json::object();
  caps["tools"] = Json{{"listChanged", false}};
  // Both flags follow subscriptions_offered, which needs the offer switched on and a subscribe
  // handler set.
  caps["resources"] = Json{{"subscribe", subscriptions_offered()}, {"listChanged", subscriptions_offered()}};
  if (offer_logging_) caps["logging"] = Json::object();
  if (handlers_.complete) caps["completions"] = Json::object();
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
  // A tool counts as possibly changing things unless its annotations are an object with
  // readOnlyHint true. after_change runs before the result is checked, so it runs even when the
  // call returned a CallError.
  const bool may_change = !(tool->annotations.is_object() && tool->annotations.value("readOnlyHint", false));
  if (may_change && handlers_.after_change) handlers_.after_change();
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
  // Without a handler every uri is reported as not found (-32002), not as a missing method.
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

std::expected<Json, CallError> Server::set_level(const Json& params, Session& session) {
  const auto level = params.find("level");
  const auto rank = level != params.end() && level->is_string()
                        ? level_rank(level->get_ref<const std::string&>())
                        : std::nullopt;
  if (!rank) return std::unexpected(invalid_params("unknown log level"));
  // The rank is stored on the session it came with, but log reads only session_'s level.
  session.log_level = *rank;
  return Json::object();
}

std::expected<Json, CallError> Server::subscription(std::string_view method, const Json& params) {
  const auto uri = params.find("uri");
  if (uri == params.end() || !uri->is_string())
    return std::unexpected(invalid_params(std::string(method) + " needs a uri"));
  const auto& text = uri->get_ref<const std::string&>();
  // The subscribe handler is set here, because dispatch reaches this only when
  // subscriptions_offered. An unset unsubscribe handler makes unsubscribe a no-op that still
  // succeeds.
  if (method == "resources/subscribe") {
    if (auto done = handlers_.subscribe(text); !done) return std::unexpected(done.error());
  } else if (handlers_.unsubscribe) {
    handlers_.unsubscribe(text);
  }
  return Json::object();
}

// Only ref/resource refs whose uri exactly matches a declared template are completed. At most
// kCompletionValues values are returned: for 250 matches, 100 values, total 250 and hasMore true.
std::expected<Json, CallError> Server::complete(const Json& params) {
  const auto ref = params.find("ref");
  const auto argument = params.find("argument");
  if (ref == params.end() || !ref->is_object() || argument == params.end() || !argument->is_object()) {
    return std::unexpected(invalid_params("completion/complete needs a ref and an argument"));
  }
  const std::string type = ref->value("type", "");
  const auto name = argument->find("name");
  const auto value = argument->find("value");
  if (name == argument->end() || !name->is_string() || value == argument->end() || !value->is_string()) {
    return std::unexpected(invalid_params("a completion's argument has a name and a value"));
  }
  if (type != "ref/resource") {
    return std::unexpected(invalid_params("nothing to complete for " + (type.empty() ? "this ref" : type)));
  }
  const std::string uri = ref->value("uri", "");
  const auto known = std::find_if(handlers_.resource_templates.begin(), handlers_.resource_templates.end(),
                                  [&](const ResourceTemplate& t) { return t.uri_template == uri; });
  if (known == handlers_.resource_templates.end()) {
    return std::unexpected(invalid_params("no resource template " + uri));
  }
  const auto all =
      handlers_.complete(uri, name->get_ref<const std::string&>(), value->get_ref<const std::string&>());
  Json values = Json::array();
  for (std::size_t i = 0; i < all.size() && i < kCompletionValues; ++i) values.push_back(all[i]);
  Json completion = Json::object();
  completion["values"] = std::move(values);
  completion["total"] = all.size();
  completion["hasMore"] = all.size() > kCompletionValues;
  Json r = Json::object();
  r["completion"] = std::move(completion);
  return r;
}

}  // namespace mcp
