/*
 * Serves MCP JSON-RPC over HTTP by loading an external HTTP module and handing it three callbacks
 * that share one Serving context: admit_headers screens each request's headers, handle sends POST
 * and DELETE to their answerers, and listening announces the bound port. A POST holding an
 * initialize without a session id creates a session, whose id is registered and returned only if
 * the answer holds a result; later requests name that id in Mcp-Session-Id. Sessions sit in a map
 * under a mutex, and a deque keeps their opening order so the oldest is dropped past kMaxSessions.
 * serve_http returns once the module's serve call returns, turning its status code into a failure.
 */
#include "mcp_server/http.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "mcp_server/http_module_loader.h"
#include "util/hex.h"
#include "util/json.h"
#include "util/unicode.h"

namespace mcp_server {

namespace {

using util::Json;

// 32 random bytes as hex.
std::string random_token() {
  std::ifstream in("/dev/urandom", std::ios::binary);
  unsigned char bytes[32] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // The same token source makes both bearer tokens and session ids; answer_post keeps only the
  // first 32 hex characters for an id.
  return util::hex(bytes);
}

// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b) {
  // Only a length mismatch returns early; past that, OR-ing every byte's XOR makes the loop run
  // the full length wherever the first difference lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string_view header(const QuelmHttpExchange& e, const char* name) {
  // Size starts at zero, so if the callback leaves it unset the view is empty; every caller treats
  // an empty value as a header not sent.
  std::size_t size = 0;
  const char* value = e.header(&e, name, &size);
  return {value, size};
}

void set_json(QuelmHttpExchange& e, const std::string& text) {
  e.set_body(&e, text.data(), text.size(), "application/json");
}

// The error always has a null id and code kInvalidRequest, so only the HTTP status and the message
// tell refusals apart.
void refuse(QuelmHttpExchange& e, int status, std::string_view message) {
  Json j = Json::object();
  j["jsonrpc"] = "2.0";
  j["id"] = nullptr;
  j["error"] = Json{{"code", mcp::kInvalidRequest}, {"message", std::string(message)}};
  e.set_status(&e, status);
  set_json(e, util::dump(j));
}

// Sessions opened since the server started, the oldest dropped past this.
constexpr std::size_t kMaxSessions = 1024;

// What the HTTP module's callbacks work on.
struct Serving {
  mcp::Server& server;
  std::string token;
  // Kept unbracketed as given, for example "::1", since allowed_host compares Host names against
  // it directly.
  std::string bound_host;
  std::function<void(Json&)> prepare;
  // Told once the address is bound.
  std::function<void(int)> on_listening;
  // Guards sessions and opened together, so the map and the order deque stay in step.
  std::mutex lock;
  std::map<std::string, std::shared_ptr<mcp::Session>> sessions;
  std::deque<std::string> opened;  // session ids, oldest first
  // Requests without a session id; initialized once any client was.
  mcp::Session sessionless;

  // Returns a shared_ptr copy, so a session erased by close or eviction stays alive for a request
  // that already holds it.
  std::shared_ptr<mcp::Session> session(std::string_view id) {
    const std::lock_guard guard(lock);
    const auto found = sessions.find(std::string(id));
    return found == sessions.end() ? nullptr : found->second;
  }
  // Eviction example: with 1024 ids recorded, opening a 1025th erases the id at the front of
  // opened, the oldest still recorded, from the map.
  void open(const std::string& id, std::shared_ptr<mcp::Session> session) {
    const std::lock_guard guard(lock);
    sessions[id] = std::move(session);
    opened.push_back(id);
    if (opened.size() > kMaxSessions) {
      sessions.erase(opened.front());
      opened.pop_front();
    }
  }
  // False for an id never opened or already evicted; the DELETE handler turns that into 404.
  bool close(std::string_view id) {
    const std::lock_guard guard(lock);
    if (sessions.erase(std::string(id)) == 0) return false;
    std::erase(opened, id);
    return true;
  }
};

// Called by admit only for a non-empty header, so a request without MCP-Protocol-Version passes.
bool supported_version(std::string_view version) {
  return std::find(std::begin(mcp::kProtocolVersions), std::end(mcp::kProtocolVersions), version) !=
         std::end(mcp::kProtocolVersions);
}

// Everything a request's headers must pass, checked before its body is read.
bool admit(Serving& s, QuelmHttpExchange& e) {
  // The first failing check decides the status: 403 for Host or Origin, 401 for the token, 400 for
  // the version, 404 for the session.
  if (!allowed_host(header(e, "Host"), s.bound_host)) {
    refuse(e, 403, "forbidden host");
    return false;
  }
  if (!loopback_origin(header(e, "Origin"))) {
    refuse(e, 403, "forbidden origin");
    return false;
  }
  const auto token = bearer_token(header(e, "Authorization"));
  if (!token || !same_secret(*token, s.token)) {
    // The 401 answer names the scheme the client must use.
    e.set_header(&e, "WWW-Authenticate", "Bearer");
    refuse(e, 401, "missing or wrong bearer token");
    return false;
  }
  if (const auto version = header(e, "MCP-Protocol-Version");
      !version.empty() && !supported_version(version)) {
    // The echoed header bytes pass through to_valid_utf8 so the JSON error message can hold them.
    refuse(e, 400, "unsupported MCP-Protocol-Version: " + util::to_valid_utf8(version));
    return false;
  }
  // answer_post looks the session up again, since it may be closed or evicted after this check.
  if (const auto id = header(e, "Mcp-Session-Id"); !id.empty() && !s.session(id)) {
    refuse(e, 404, "unknown or ended session");
    return false;
  }
  return true;
}

void answer_post(Serving& s, QuelmHttpExchange& e) {
  // The body is parsed before a session is chosen, because whether it is an initialize decides
  // whether a session is made.
  const Json message = util::parse_untrusted(std::string_view(e.body, e.body_size));
  const std::string_view session_id = header(e, "Mcp-Session-Id");
  std::shared_ptr<mcp::Session> session;
  std::string opened;
  if (!session_id.empty()) {
    session = s.session(session_id);
    if (!session) {
      refuse(e, 404, "unknown or ended session");
      return;
    }
  } else if (mcp::Server::is_initialize(message)) {
    session = std::make_shared<mcp::Session>();
    // Nothing is registered yet: the new session and id are kept only if the initialize succeeds.
    opened = random_token().substr(0, 32);
  }
  // Requests with no session id, and initializes that open none, share the single sessionless
  // session.
  mcp::Session& in = session ? *session : s.sessionless;
  auto answer = s.server.answer(message, in);
  // When answer yields nothing there is no reply, so the request is acknowledged with 202 and an
  // empty body.
  if (!answer) {
    e.set_status(&e, 202);
    return;
  }
  // An error answer to initialize drops the new session, so failed initializes take no
  // kMaxSessions slot; a success also marks sessionless initialized for later session-less
  // requests.
  if (!opened.empty() && answer->contains("result")) {
    s.open(opened, session);
    s.sessionless.initialized = true;
    e.set_header(&e, "Mcp-Session-Id", opened.c_str());
  }
  // prepare runs on every outgoing answer, after any session header is set.
  s.prepare(*answer);
  set_json(e, util::dump(*answer));
}

void answer_delete(Serving& s, QuelmHttpExchange& e) {
  const std::string_view id = header(e, "Mcp-Session-Id");
  if (id.empty()) {
    refuse(e, 400, "DELETE ends a session: send its Mcp-Session-Id");
    return;
  }
  // Both outcomes carry only a status: 200 when the session was closed, 404 when it was unknown.
  e.set_status(&e, s.close(id) ? 200 : 404);
}

// The callbacks are noexcept with catch-all handlers so no exception unwinds into the module; 0
// rejects the request, with status 500 if admit threw.
int admit_headers(void* context, QuelmHttpExchange* e) noexcept {
  try {
    return admit(*static_cast<Serving*>(context), *e) ? 1 : 0;
  } catch (...) {
    e->set_status(e, 500);
    return 0;
  }
}

void handle(void* context, QuelmHttpExchange* e) noexcept {
  try {
    auto& s = *static_cast<Serving*>(context);
    const std::string_view method = e->method;
    if (method == "POST") {
      answer_post(s, *e);
      return;
    }
    if (method == "DELETE") {
      answer_delete(s, *e);
      return;
    }
    // No stream of the server's own: nothing is sent outside an answer.
    e->set_status(e, 405);
    e->set_header(e, "Allow", "POST, DELETE");
  } catch (...) {
    e->set_status(e, 500);
  }
}

void listening(void* context, int port) noexcept {
  try {
    static_cast<Serving*>(context)->on_listening(port);
  } catch (...) {
    // The announcement is lost; the server still serves.
  }
}

// ASCII-only lowering that does not depend on the C locale, enough for host and scheme names.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// 127.0.0.0/8 written as a dotted quad.
bool loopback_v4(std::string_view name) {
  if (!name.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    const auto dot = std::min(name.find('.', at), name.size());
    const auto part = name.substr(at, dot - at);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() ||
        value > 255) {
      return false;
    }
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

}  // namespace

app::Expected<HttpEndpoint> parse_endpoint(std::string_view text) {
  HttpEndpoint ep;
  std::string_view port = text;
  // Splits at the last colon, so "[::1]:7000" gives host "::1" and port 7000; with no colon the
  // whole text is the port and the host keeps its default.
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty())
      return app::failure("--http wants [ADDR:]PORT, e.g. `--http 8080` or `--http 127.0.0.1:8080`", 2);
    ep.host = std::string(host);
    port = text.substr(colon + 1);
  }
  // from_chars must consume the whole text: "80x" stops at x, "70000" parses but exceeds 65535,
  // and "host:" leaves an empty port. Port 0 is accepted; the announced port comes from the
  // listening callback, not from ep.port.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), ep.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || ep.port < 0 ||
      ep.port > 65535) {
    return app::failure("--http wants [ADDR:]PORT with a port from 0 to 65535, e.g. `--http 8080`", 2);
  }
  return ep;
}

bool allowed_host(std::string_view host, std::string_view bound) {
  // A request without a Host header is admitted.
  if (host.empty()) return true;
  std::string_view name;
  std::string_view rest;
  if (host.front() == '[') {
    const auto close = host.find(']');
    // "[::1" has no closing bracket and is refused.
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    rest = host.substr(close + 1);
  } else {
    const auto colon = host.find(':');
    name = host.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  // Anything after the name must be a colon and at least one digit, so "localhost:" and
  // "localhost:80x" are refused.
  if (!rest.empty() && (rest.front() != ':' || rest.size() == 1 ||
                        rest.substr(1).find_first_not_of("0123456789") != rest.npos)) {
    return false;
  }
  if (name.empty()) return false;
  if (same_name(name, "localhost") || name == "::1" || loopback_v4(name)) return true;
  return bound != "0.0.0.0" && bound != "::" && same_name(name, bound);
}

std::optional<std::string_view> bearer_token(std::string_view authorization) {
  // Splits at the first space: "Bearertok" has none, and "Bearers tok" has the wrong scheme. The
  // returned view points into authorization and lives only as long as that text.
  const auto space = authorization.find(' ');
  if (space == std::string_view::npos || !same_name(authorization.substr(0, space), "bearer")) {
    return std::nullopt;
  }
  std::string_view token = authorization.substr(space + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  return token;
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
  // Any load failure returns exit code 1 before anything listens.
  const auto serve = load_http_module(http_module_paths(running_program()));
  if (!serve) return app::failure(serve.error(), 1);

  // An empty chosen token counts as none, so a fresh one is made and printed in the announcement.
  const bool generated = !given || given->empty();
  const std::string token = generated ? random_token() : *given;

  // IPv6 addresses are bracketed only for the printed URL; bound_host and config.host keep the
  // bare form.
  const std::string host =
      endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
  const auto announce = [&](int port) {
    log_line("vorna-quelm: MCP server at http://" + host + ":" + std::to_string(port) + "/mcp");
    if (generated) {
      log_line("vorna-quelm: bearer token (set " + std::string(kTokenVariable) + " to choose one): " + token);
    }
  };
  // config.context points at this local, so it is only valid while the serve call below runs.
  Serving serving{.server = server,
                  .token = token,
                  .bound_host = endpoint.host,
                  .prepare = std::move(prepare),
                  .on_listening = announce,
                  .lock = {},
                  .sessions = {},
                  .opened = {},
                  .sessionless = {}};
  // Only answers reach an HTTP client: log messages stay on standard error
  // and no subscription is offered.
  server.offer_logging(false);
  server.offer_subscriptions(false);

  // Value-initialized, so fields not set here are zero.
  QuelmHttpConfig config{};
  config.abi_version = QUELM_HTTP_ABI_VERSION;
  config.host = endpoint.host.c_str();
  config.port = endpoint.port;
  config.payload_max_length = mcp::kMaxMessageBytes;
  config.path = "/mcp";
  config.context = &serving;
  config.admit = admit_headers;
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
      // Any status other than the three named ones becomes a generic failure.
      return app::failure("the HTTP server stopped", 1);
  }
}

}  // namespace mcp_server
