#pragma once
// Reads newline-delimited messages from a byte source. A line longer than
// the cap is never held whole: its bytes are discarded up to the next line
// feed and the reader reports it as too long.
#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <string>

namespace mcp {

// Fills the buffer with up to `size` bytes; returns how many, 0 at end of
// input, or -1 on a read error.
using Source = std::function<ssize_t(char* buffer, std::size_t size)>;

// The largest message the server reads: 4 MiB.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;

class LineReader {
 public:
  enum class Status { Line, TooLong, End };
  struct Next {
    Status status;
    std::string line;  // without its line feed (or a trailing carriage return)
  };

  explicit LineReader(Source source, std::size_t cap = kMaxMessageBytes);
  Next next();

 private:
  bool fill();

  Source source_;
  std::size_t cap_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

// A source reading a file descriptor, retrying on EINTR.
Source fd_source(int fd);

}  // namespace mcp
