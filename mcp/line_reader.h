#pragma once
// Reads newline-delimited messages from a byte source. A line longer than
// the cap is never held whole: its bytes are discarded up to the next line
// feed and the reader reports it as too long.
#include <cstddef>
#include <string>

#include "util/read_buffer.h"

namespace mcp {

using Source = util::ByteSource;
// A source reading a file descriptor, retrying on EINTR.
using util::fd_source;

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
  util::ReadBuffer in_;
  std::size_t cap_;
};

}  // namespace mcp
