#include "lsp_server/framing.h"

#include <charconv>

#include "util/unicode.h"

namespace lsp_server {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A header line longer than this is no header.
constexpr std::size_t kMaxHeaderLine = 8 * 1024;

}  // namespace

FrameReader::FrameReader(mcp::Source source, std::size_t cap) : source_(std::move(source)), cap_(cap) {}

bool FrameReader::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const ssize_t n = source_(buffer_.data() + old, kChunk);
  buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n <= 0) ended_ = true;
  return n > 0;
}

bool FrameReader::take_line(std::string& line) {
  for (;;) {
    const std::size_t lf = buffer_.find('\n', start_);
    if (lf != std::string::npos) {
      line.assign(buffer_, start_, lf - start_);
      start_ = lf + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (buffer_.size() - start_ > kMaxHeaderLine) {
      // No header is this long: drop it and read on.
      buffer_.clear();
      start_ = 0;
    }
    if (!fill()) return false;
  }
}

FrameReader::Next FrameReader::next() {
  std::optional<std::size_t> length;
  bool bad = false;
  bool any = false;
  std::string line;
  for (;;) {
    if (!take_line(line)) return {Status::End, {}};
    if (line.empty()) {
      if (!any) continue;  // stray blank lines between messages
      break;
    }
    any = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      bad = true;
      continue;
    }
    if (!util::ascii_iequals(std::string_view(line).substr(0, colon), "content-length")) continue;
    std::string_view value = std::string_view(line).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size()) {
      bad = true;
    } else {
      length = n;
    }
  }
  if (bad || !length) return {Status::BadHeader, {}};
  std::size_t wanted = *length;
  if (wanted > cap_) {
    // Skip the body without holding it.
    while (wanted > 0) {
      const std::size_t have = buffer_.size() - start_;
      const std::size_t take = std::min(have, wanted);
      start_ += take;
      wanted -= take;
      if (wanted > 0 && !fill()) return {Status::End, {}};
    }
    return {Status::TooLong, {}};
  }
  while (buffer_.size() - start_ < wanted) {
    if (!fill()) return {Status::End, {}};
  }
  std::string body = buffer_.substr(start_, wanted);
  start_ += wanted;
  return {Status::Message, std::move(body)};
}

std::string frame(const util::Json& message) {
  const std::string body = util::dump(message);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lsp_server
