#include "mcp/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace mcp {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

LineReader::LineReader(Source source, std::size_t cap) : source_(std::move(source)), cap_(cap) {}

bool LineReader::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const ssize_t n = source_(buffer_.data() + old, kChunk);
  if (n <= 0) {
    buffer_.resize(old);
    ended_ = true;
    return false;
  }
  buffer_.resize(old + static_cast<std::size_t>(n));
  return true;
}

LineReader::Next LineReader::next() {
  bool too_long = false;
  std::size_t scanned = start_;
  for (;;) {
    const auto nl = buffer_.find('\n', scanned);
    if (nl != std::string::npos) {
      if (too_long || nl - start_ > cap_) {
        start_ = nl + 1;
        return {Status::TooLong, {}};
      }
      std::string line = buffer_.substr(start_, nl - start_);
      start_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return {Status::Line, std::move(line)};
    }
    if (buffer_.size() - start_ > cap_) {
      // Over the cap with no line feed yet: drop what is held and keep
      // dropping until the line ends.
      too_long = true;
      buffer_.clear();
      start_ = 0;
    }
    // Where the search for a line feed resumes, relative to the line start
    // (fill() moves the unread bytes to the front).
    const std::size_t searched = buffer_.size() - start_;
    if (!fill()) {
      // Input ended; a last line without a line feed still counts.
      if (too_long) {
        buffer_.clear();
        start_ = 0;
        return {Status::TooLong, {}};
      }
      if (start_ < buffer_.size()) {
        std::string line = buffer_.substr(start_);
        buffer_.clear();
        start_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return {Status::Line, std::move(line)};
      }
      return {Status::End, {}};
    }
    scanned = start_ + searched;
  }
}

Source fd_source(int fd) {
  return [fd](char* buffer, std::size_t size) -> ssize_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
}

}  // namespace mcp
