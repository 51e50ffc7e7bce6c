/*
 * Unread bytes are the tail of one string from start_; take and skip only advance start_, and fill
 * compacts before appending the source's next chunk.
 */
#include "util/read_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace util {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

ByteSource fd_source(int fd) {
  return [fd](char* buffer, std::size_t size) -> ssize_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
}

std::size_t ReadBuffer::find(char c, std::size_t from) const {
  const std::size_t at = buffer_.find(c, start_ + from);
  return at == std::string::npos ? std::string::npos : at - start_;
}

std::string ReadBuffer::take(std::size_t n) {
  std::string out = buffer_.substr(start_, n);
  start_ += n;
  return out;
}

bool ReadBuffer::fill() {
  if (ended_) return false;
  // The taken bytes go; the unread ones move to the front.
  buffer_.erase(0, start_);
  start_ = 0;
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const ssize_t n = source_(buffer_.data() + old, kChunk);
  // Shrinks to what was really read; a -1 error counts as zero bytes and, like end of input, sets
  // ended_ so every later fill returns false at once.
  buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n <= 0) ended_ = true;
  return n > 0;
}

}  // namespace util
