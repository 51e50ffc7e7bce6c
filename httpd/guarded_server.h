#pragma once
// cpp-httplib's server with the connection handling an exposed server
// needs: each request must arrive whole (headers and body) within a time
// limit however slowly its bytes trickle, one address holds at most so many
// connections, a refused request ends its connection before its body is
// read, and each response leaves in as few packets as it fits (no
// delayed-ACK stall on a kept-alive connection).
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace httpd {

struct ConnectionLimits {
  // From a request's first byte to its last.
  std::chrono::milliseconds request_read{10000};
  // A kept-alive connection waiting for its next request.
  std::chrono::milliseconds idle{5000};
  // One write of a response.
  std::chrono::milliseconds write{10000};
  std::size_t per_address = 32;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits) : limits_(limits) {}

  // Ends the connection once the current response is sent (a request
  // refused before its body was read). Called on the request's thread.
  static void close_after_response();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool enter(const std::string& address);
  void leave(const std::string& address);

  ConnectionLimits limits_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> connections_;
};

}  // namespace httpd
