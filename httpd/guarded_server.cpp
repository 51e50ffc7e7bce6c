/*
 * Serves each accepted socket through GuardedServer's own connection loop over a custom
 * httplib::Stream. process_and_close_socket counts the peer address in connections_ under mutex_,
 * refusing it once per_address is reached, then serves up to keep_alive_max_count_ requests on one
 * DeadlineStream. Before each request next_request waits, with the request-read limit for the
 * first and the idle limit afterwards, then fixes one deadline that every read of that request
 * shares, so a trickling client cannot stretch it. The thread-local close_requested flag lets a
 * handler on the same thread end the loop after its response.
 */
#include "httpd/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace httpd {

namespace {

using Clock = std::chrono::steady_clock;

// Per thread because a connection's requests are handled on the thread running its loop; cleared
// before each request.
thread_local bool close_requested = false;

// For a family other than IPv4 or IPv6, ip becomes empty and port is left as it was.
void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool wait_for(int sock, short events, Clock::time_point deadline) {
  // After a signal interrupts poll it retries with only the time still left; any other poll error
  // counts as not ready.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{sock, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A plain socket whose reads share one deadline per request.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  // Whether a request begins within `wait`; its reading must end within
  // the request limit from then.
  bool next_request(std::chrono::milliseconds wait) {
    // Bytes already buffered mean the next request has begun, so there is no wait for it.
    if (start_ == end_ && !wait_for(sock_, POLLIN, Clock::now() + wait)) return false;
    deadline_ = Clock::now() + limits_.request_read;
    return true;
  }

  // Reads are bounded by the request's shared deadline, while each write gets a fresh write limit.
  bool is_readable() const override { return start_ != end_ || wait_for(sock_, POLLIN, deadline_); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, Clock::now() + limits_.write); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!wait_for(sock_, POLLIN, deadline_)) return -1;
      ssize_t n = 0;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      // On orderly close (0) or error (-1) the buffer indices stay untouched.
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    // Serves from the buffer first and never more than asked; the socket is read again only once
    // the buffer is drained.
    const std::size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, n);
    start_ += n;
    if (start_ == end_) start_ = end_ = 0;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; a partial count is
      // returned as it is.
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  // Refers to the server's limits_, which outlive each stream made in process_and_close_socket.
  const ConnectionLimits& limits_;
  Clock::time_point deadline_ = Clock::now();
  char buffer_[4096] = {};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

void set_flag(int sock, int option, int value) {
  ::setsockopt(sock, IPPROTO_TCP, option, &value, sizeof value);
}

}  // namespace

void GuardedServer::close_after_response() { close_requested = true; }

bool GuardedServer::enter(const std::string& address) {
  const std::lock_guard guard(mutex_);
  auto& count = connections_[address];
  // operator[] creates a zero count for a new address; leave erases the entry at zero so the map
  // holds only addresses with open connections.
  if (count >= limits_.per_address) return false;
  ++count;
  return true;
}

void GuardedServer::leave(const std::string& address) {
  const std::lock_guard guard(mutex_);
  if (const auto found = connections_.find(address); found != connections_.end() && --found->second == 0) {
    connections_.erase(found);
  }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, limits_);
  std::string address;
  int port = 0;
  // The peer address keys the per-address count; if getpeername fails it stays empty and all such
  // connections share one count.
  stream.get_remote_ip_and_port(address, port);
  bool ok = false;
  if (enter(address)) {
    set_flag(sock, TCP_NODELAY, 1);
    // The first request gets the request-read limit to begin; later ones the idle limit.
    auto wait = limits_.request_read;
    for (std::size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
      if (!stream.next_request(wait)) break;
      wait = limits_.idle;
      close_requested = false;
      bool closed = false;
      // Corked, the status line, headers and body leave together.
      set_flag(sock, TCP_CORK, 1);
      // left == 1 marks the last request this loop allows on the connection.
      ok = process_request(stream, left == 1, closed, nullptr);
      set_flag(sock, TCP_CORK, 0);
      if (!ok || closed || close_requested) break;
    }
    leave(address);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  // The result of the last request processed, or false when the address was refused.
  return ok;
}

}  // namespace httpd
