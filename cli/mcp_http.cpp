/*
 * Runs the MCP server behind a small HTTP listener. parse_endpoint turns the --http value into a
 * host and port; serve_http binds and then answers each POST to /mcp by handing its body to the
 * server and returning what the server wrote. The server's writer is replaced by one that collects
 * messages into a vector, which each request clears and reads under one mutex, so requests are
 * handled one at a time and each sees only its own output. The origin check and the bearer-token
 * check both come before any of that.
 */
#include "cli/mcp_http.h"

#include <httplib.h>

#include <charconv>
#include <fstream>
#include <mutex>

#include "core/home.h"
#include "util/json.h"

namespace cli {

namespace {

using util::Json;

constexpr const char* kTokenVariable = "VORNA_QUELM_MCP_TOKEN";

// 32 random bytes as hex.
std::string random_token() {
  std::ifstream in("/dev/urandom", std::ios::binary);
  unsigned char bytes[32] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // Each byte becomes two hex digits, high nibble first, so the token is 64 characters long.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b) {
  // A length mismatch returns at once; with equal lengths every byte pair is XOR-ed into one
  // accumulator, so the loop always runs to the end.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void refuse(httplib::Response& res, int status, std::string_view message) {
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  // The refusal keeps the JSON-RPC error shape with a null id, since the request is turned away
  // before its body is read.
  j["id"] = nullptr;
  j["error"] = Json{{"code", mcp::kInvalidRequest}, {"message", std::string(message)}};
  res.status = status;
  res.set_content(util::dump(j), "application/json");
}

}  // namespace

std::expected<HttpEndpoint, Fail> parse_endpoint(std::string_view text) {
  HttpEndpoint ep;
  std::string_view port = text;
  // rfind takes the last colon, so a bracketed IPv6 host keeps its inner colons: "[::1]:8080"
  // gives host "::1" and port "8080". Text with no colon is a bare port and keeps the default
  // host.
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty())
      return fail("--http wants [ADDR:]PORT, e.g. `--http 8080` or `--http 127.0.0.1:8080`", 2);
    ep.host = std::string(host);
    port = text.substr(colon + 1);
  }
  // from_chars must consume the whole port text: "80x" stops early and is refused, as is the empty
  // port left by "host:".
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), ep.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || ep.port < 0 ||
      ep.port > 65535) {
    return fail("--http wants [ADDR:]PORT with a port from 0 to 65535, e.g. `--http 8080`", 2);
  }
  return ep;
}

bool loopback_origin(std::string_view origin) {
  // No Origin header means a client that is not a browser, which is let through.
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

Outcome serve_http(mcp::Server& server, const HttpEndpoint& endpoint, std::function<void(Json&)> prepare,
                   std::function<void(std::string_view)> log_line) {
  const auto given = core::env_value(kTokenVariable);
  // An unset or empty variable gets a fresh random token, which is then logged so a client can
  // learn it.
  const bool generated = !given || given->empty();
  const std::string token = generated ? random_token() : *given;
  const std::string expected_auth = "Bearer " + token;

  std::mutex lock;
  std::vector<Json> sent;
  // Every message the server writes is copied, prepared, into sent; the request handler collects
  // them after handle_line returns.
  server.set_writer([&](const Json& message) {
    Json copy = message;
    prepare(copy);
    sent.push_back(std::move(copy));
  });

  httplib::Server http;
  http.set_payload_max_length(mcp::kMaxMessageBytes);
  http.Post("/mcp", [&](const httplib::Request& req, httplib::Response& res) {
    if (!loopback_origin(req.get_header_value("Origin"))) {
      refuse(res, 403, "forbidden origin");
      return;
    }
    if (!same_secret(req.get_header_value("Authorization"), expected_auth)) {
      res.set_header("WWW-Authenticate", "Bearer");
      refuse(res, 401, "missing or wrong bearer token");
      return;
    }
    // The lock spans clearing, handling and collecting, so messages from two requests never mix in
    // sent.
    std::lock_guard<std::mutex> guard(lock);
    sent.clear();
    server.handle_line(req.body);
    std::optional<Json> answer;
    for (auto& message : sent) {
      // A message with a method is a notification or a server request and goes to the log; the
      // last other message becomes the answer. With no answer the reply is 202 and an empty body.
      if (message.contains("method")) {
        // Notifications have no stream to go on here.
        log_line(util::dump(message));
      } else {
        answer = std::move(message);
      }
    }
    if (!answer) {
      res.status = 202;
      return;
    }
    res.set_content(util::dump(*answer), "application/json");
  });
  const auto not_allowed = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "POST");
  };
  http.Get("/mcp", not_allowed);
  http.Delete("/mcp", not_allowed);

  // Port 0 asks for any free port and reports the one bound; a failed bind to a fixed port gives
  // -1.
  const int port = endpoint.port == 0
                       ? http.bind_to_any_port(endpoint.host)
                       : (http.bind_to_port(endpoint.host, endpoint.port) ? endpoint.port : -1);
  if (port < 0) {
    return fail("cannot listen on " + endpoint.host + ":" + std::to_string(endpoint.port), 1);
  }
  // An IPv6 host is put back in brackets for the printed URL.
  const std::string host =
      endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
  log_line("vorna-quelm: MCP server at http://" + host + ":" + std::to_string(port) + "/mcp");
  if (generated) {
    log_line("vorna-quelm: bearer token (set " + std::string(kTokenVariable) + " to choose one): " + token);
  }
  // listen_after_bind blocks while serving; reaching the failure means the listener stopped.
  if (!http.listen_after_bind()) return fail("the HTTP server stopped", 1);
  return {};
}

}  // namespace cli
