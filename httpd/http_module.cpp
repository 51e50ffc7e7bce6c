// The HTTP server module: cpp-httplib behind the C interface of
// http_module.h.
#include "httpd/http_module.h"

#include <httplib.h>

#include <exception>

#include "httpd/guarded_server.h"

namespace {

// Requests one kept-alive connection may carry; the idle and read limits
// of guarded_server.h still end a connection that waits too long.
constexpr std::size_t kKeepAliveRequests = 100000;

struct Exchange {
  const httplib::Request& request;
  httplib::Response& response;
};

Exchange& exchange_of(const QuelmHttpExchange* e) { return *static_cast<Exchange*>(e->impl); }

const char* header(const QuelmHttpExchange* e, const char* name, size_t* size) {
  const auto& headers = exchange_of(e).request.headers;
  const auto found = headers.equal_range(name);
  const char* value = "";
  size_t length = 0;
  if (found.first != found.second) {
    value = found.first->second.c_str();
    length = found.first->second.size();
  }
  if (size != nullptr) *size = length;
  return value;
}

void set_status(QuelmHttpExchange* e, int status) { exchange_of(e).response.status = status; }

void set_header(QuelmHttpExchange* e, const char* name, const char* value) {
  exchange_of(e).response.set_header(name, value);
}

void set_body(QuelmHttpExchange* e, const char* data, size_t size, const char* content_type) {
  exchange_of(e).response.set_content(data, size, content_type);
}

}  // namespace

extern "C" int quelm_http_serve(const QuelmHttpConfig* config) {
  if (config == nullptr || config->abi_version != QUELM_HTTP_ABI_VERSION) return QUELM_HTTP_BAD_VERSION;
  try {
    httpd::GuardedServer http(httpd::ConnectionLimits{});
    http.set_payload_max_length(config->payload_max_length);
    // A client keeps its connection for as many requests as it sends: the
    // library's default of 5 made every fifth request open a new one.
    http.set_keep_alive_max_count(kKeepAliveRequests);
    // Enough threads that clients stalling within their limits leave room
    // for the others.
    http.new_task_queue = [] { return new httplib::ThreadPool(64); };
    http.set_pre_routing_handler([config](const httplib::Request& req, httplib::Response& res) {
      if (config->admit == nullptr || req.path != config->path)
        return httplib::Server::HandlerResponse::Unhandled;
      Exchange impl{req, res};
      QuelmHttpExchange e{&impl, req.method.c_str(), nullptr, 0, header, set_status, set_header, set_body};
      if (config->admit(config->context, &e) != 0) return httplib::Server::HandlerResponse::Unhandled;
      // The body, if any, is never read: the connection ends here.
      res.set_header("Connection", "close");
      httpd::GuardedServer::close_after_response();
      return httplib::Server::HandlerResponse::Handled;
    });
    const auto route = [config](const httplib::Request& req, httplib::Response& res) {
      Exchange impl{req, res};
      QuelmHttpExchange e{&impl,  req.method.c_str(), req.body.data(), req.body.size(),
                          header, set_status,         set_header,      set_body};
      config->handle(config->context, &e);
    };
    http.Post(config->path, route);
    http.Get(config->path, route);
    http.Delete(config->path, route);

    const int port = config->port == 0 ? http.bind_to_any_port(config->host)
                                       : (http.bind_to_port(config->host, config->port) ? config->port : -1);
    if (port < 0) return QUELM_HTTP_CANNOT_BIND;
    if (config->listening != nullptr) config->listening(config->context, port);
    return http.listen_after_bind() ? QUELM_HTTP_DONE : QUELM_HTTP_FAILED;
  } catch (const std::exception&) {
    return QUELM_HTTP_FAILED;
  }
}
