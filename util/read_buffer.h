#pragma once
// Bytes read from a source (a file descriptor, or a test's feed) in chunks,
// for the readers that cut them into messages: the MCP server's lines and
// the language server's framed messages.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace util {

// Fills the buffer with up to `size` bytes; returns how many, 0 at end of
// input, or -1 on a read error.
using ByteSource = std::function<ssize_t(char* buffer, std::size_t size)>;

// A source reading a file descriptor, retrying on EINTR.
ByteSource fd_source(int fd);

class ReadBuffer {
 public:
  explicit ReadBuffer(ByteSource source) : source_(std::move(source)) {}

  // How many bytes were read and not yet taken.
  std::size_t size() const { return buffer_.size() - start_; }
  // Where the byte first occurs among the unread ones, searching from
  // `from` of them on; npos when it does not.
  std::size_t find(char c, std::size_t from = 0) const;
  // Takes the first `n` unread bytes (n <= size()).
  std::string take(std::size_t n);
  // Drops the first `n` unread bytes (n <= size()).
  void skip(std::size_t n) { start_ += n; }
  // Reads one more chunk after the unread bytes; false at end of input or
  // on a read error, and from then on.
  bool fill();

 private:
  ByteSource source_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

}  // namespace util
