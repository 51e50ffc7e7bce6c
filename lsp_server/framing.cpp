/*
 * Reads LSP messages from a byte source and writes them. next() reads header lines through
 * take_line until a blank line, picks out Content-Length, then either returns the body, skips a
 * body over the cap, or reports a bad header. Each call leaves the buffer at the next header
 * block, so calls must run in order on one reader. frame puts a header in front of a dumped JSON
 * body.
 */
#include "lsp_server/framing.h"

#include <charconv>

#include "util/unicode.h"

namespace lsp_server {

namespace {

// A header line longer than this is no header.
constexpr std::size_t kMaxHeaderLine = 8 * 1024;

}  // namespace

FrameReader::FrameReader(util::ByteSource source, std::size_t cap) : in_(std::move(source)), cap_(cap) {}

bool FrameReader::take_line(std::string& line) {
  for (;;) {
    const std::size_t lf = in_.find('\n');
    if (lf != std::string::npos) {
      line = in_.take(lf + 1);
      line.pop_back();
      // Both CR LF and bare LF end a line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // No header is this long: drop it and read on.
    if (in_.size() > kMaxHeaderLine) in_.skip(in_.size());
    if (!in_.fill()) return false;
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
    // Other headers are ignored, and the name is matched without regard to ASCII case; a later
    // Content-Length replaces an earlier one.
    if (!util::ascii_iequals(std::string_view(line).substr(0, colon), "content-length")) continue;
    std::string_view value = std::string_view(line).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole trimmed value must be digits: "x", "7a" and an empty value are all bad.
    if (ec != std::errc() || end != value.data() + value.size()) {
      bad = true;
    } else {
      length = n;
    }
  }
  // No body is consumed here, so whatever follows the blank line is read as the next header block.
  if (bad || !length) return {Status::BadHeader, {}};
  std::size_t wanted = *length;
  // Example: with cap 50 and Content-Length 100, the bytes are discarded a buffer at a time,
  // TooLong is returned and the next message still reads.
  if (wanted > cap_) {
    // Skip the body without holding it.
    while (wanted > 0) {
      const std::size_t take = std::min(in_.size(), wanted);
      in_.skip(take);
      wanted -= take;
      if (wanted > 0 && !in_.fill()) return {Status::End, {}};
    }
    return {Status::TooLong, {}};
  }
  // The body is returned only once all of it is buffered; input ending first gives End.
  while (in_.size() < wanted) {
    if (!in_.fill()) return {Status::End, {}};
  }
  return {Status::Message, in_.take(wanted)};
}

std::string frame(const util::Json& message) {
  const std::string body = util::dump(message);
  // The length counts the body's bytes, not its characters.
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lsp_server
