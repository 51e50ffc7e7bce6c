#include "mcp_server/http.h"

#include <charconv>
#include <fstream>
#include <mutex>

#include "mcp_server/http_module_loader.h"
#include "util/hex.h"
#include "util/json.h"

namespace mcp_server {

namespace {

using util::Json;

// 32 random bytes as hex.
std::string random_token() {
  std::ifstream in("/dev/urandom", std::ios::binary);
  unsigned char bytes[32] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  return util::hex(bytes);
}

// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string_view header(const QuelmHttpExchange& e, const char* name) {
  std::size_t size = 0;
  const char* value = e.header(&e, name, &size);
  return {value, size};
}

void set_json(QuelmHttpExchange& e, const std::string& text) {
  e.set_body(&e, text.data(), text.size(), "application/json");
}

void refuse(QuelmHttpExchange& e, int status, std::string_view message) {
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = nullptr;
  j["error"] = Json{{"code", mcp::kInvalidRequest}, {"message", std::string(message)}};
  e.set_status(&e, status);
  set_json(e, util::dump(j));
}

// What the HTTP module's callbacks work on.
struct Session {
  mcp::Server& server;
  std::string expected_auth;
  std::function<void(std::string_view)> log_line;
  // Told once the address is bound.
  std::function<void(int)> on_listening;
  std::mutex lock;
  std::vector<Json> sent;
};

void answer_post(Session& s, QuelmHttpExchange& e) {
  if (!loopback_origin(header(e, "Origin"))) {
    refuse(e, 403, "forbidden origin");
    return;
  }
  if (!same_secret(header(e, "Authorization"), s.expected_auth)) {
    e.set_header(&e, "WWW-Authenticate", "Bearer");
    refuse(e, 401, "missing or wrong bearer token");
    return;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  s.sent.clear();
  s.server.handle_line(std::string_view(e.body, e.body_size));
  std::optional<Json> answer;
  for (auto& message : s.sent) {
    if (message.contains("method")) {
      // Notifications have no stream to go on here.
      s.log_line(util::dump(message));
    } else {
      answer = std::move(message);
    }
  }
  if (!answer) {
    e.set_status(&e, 202);
    return;
  }
  set_json(e, util::dump(*answer));
}

void handle(void* context, QuelmHttpExchange* e) noexcept {
  try {
    if (std::string_view(e->method) == "POST") {
      answer_post(*static_cast<Session*>(context), *e);
      return;
    }
    e->set_status(e, 405);
    e->set_header(e, "Allow", "POST");
  } catch (...) {
    e->set_status(e, 500);
  }
}

void listening(void* context, int port) noexcept {
  try {
    static_cast<Session*>(context)->on_listening(port);
  } catch (...) {
    // The announcement is lost; the server still serves.
  }
}

}  // namespace

app::Expected<HttpEndpoint> parse_endpoint(std::string_view text) {
  HttpEndpoint ep;
  std::string_view port = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty())
      return app::failure("--http wants [ADDR:]PORT, e.g. `--http 8080` or `--http 127.0.0.1:8080`", 2);
    ep.host = std::string(host);
    port = text.substr(colon + 1);
  }
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), ep.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || ep.port < 0 ||
      ep.port > 65535) {
    return app::failure("--http wants [ADDR:]PORT with a port from 0 to 65535, e.g. `--http 8080`", 2);
  }
  return ep;
}

bool loopback_origin(std::string_view origin) {
  if (origin.empty()) return true;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!origin.starts_with(scheme)) continue;
    std::string_view host = origin.substr(scheme.size());
    if (host.starts_with("[::1]")) {
      host.remove_prefix(5);
    } else {
      const auto colon = host.find(':');
      const std::string_view name = host.substr(0, colon);
      if (name != "localhost" && name != "127.0.0.1") return false;
      host.remove_prefix(name.size());
    }
    // Nothing may follow but a port.
    if (host.empty()) return true;
    if (host.front() != ':' || host.size() == 1) return false;
    return host.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

app::Expected<void> serve_http(mcp::Server& server, const HttpEndpoint& endpoint,
                               const std::optional<std::string>& given, std::function<void(Json&)> prepare,
                               std::function<void(std::string_view)> log_line) {
  const auto serve = load_http_module(http_module_paths(running_program()));
  if (!serve) return app::failure(serve.error(), 1);

  const bool generated = !given || given->empty();
  const std::string token = generated ? random_token() : *given;

  const std::string host =
      endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
  const auto announce = [&](int port) {
    log_line("vorna-quelm: MCP server at http://" + host + ":" + std::to_string(port) + "/mcp");
    if (generated) {
      log_line("vorna-quelm: bearer token (set " + std::string(kTokenVariable) + " to choose one): " + token);
    }
  };
  Session session{server, "Bearer " + token, log_line, announce, {}, {}};
  server.set_writer([&](const Json& message) {
    Json copy = message;
    prepare(copy);
    session.sent.push_back(std::move(copy));
  });

  QuelmHttpConfig config{};
  config.abi_version = QUELM_HTTP_ABI_VERSION;
  config.host = endpoint.host.c_str();
  config.port = endpoint.port;
  config.payload_max_length = mcp::kMaxMessageBytes;
  config.path = "/mcp";
  config.context = &session;
  config.handle = handle;
  config.listening = listening;
  switch ((*serve)(&config)) {
    case QUELM_HTTP_DONE:
      return {};
    case QUELM_HTTP_CANNOT_BIND:
      return app::failure("cannot listen on " + endpoint.host + ":" + std::to_string(endpoint.port), 1);
    case QUELM_HTTP_BAD_VERSION:
      return app::failure("the HTTP server module " + std::string(QUELM_HTTP_MODULE_NAME) +
                              " is of another version than the program",
                          1);
    default:
      return app::failure("the HTTP server stopped", 1);
  }
}

}  // namespace mcp_server
