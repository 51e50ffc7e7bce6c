#include "mcp/line_reader.h"

namespace mcp {

namespace {

std::string without_cr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

LineReader::LineReader(Source source, std::size_t cap) : in_(std::move(source)), cap_(cap) {}

LineReader::Next LineReader::next() {
  bool too_long = false;
  // How many unread bytes were already searched for a line feed.
  std::size_t searched = 0;
  for (;;) {
    const std::size_t nl = in_.find('\n', searched);
    if (nl != std::string::npos) {
      if (too_long || nl > cap_) {
        in_.skip(nl + 1);
        return {Status::TooLong, {}};
      }
      std::string line = in_.take(nl + 1);
      line.pop_back();
      return {Status::Line, without_cr(std::move(line))};
    }
    if (in_.size() > cap_) {
      // Over the cap with no line feed yet: drop what is held and keep
      // dropping until the line ends.
      too_long = true;
      in_.skip(in_.size());
    }
    searched = in_.size();
    if (!in_.fill()) {
      // Input ended; a last line without a line feed still counts.
      if (too_long) {
        in_.skip(in_.size());
        return {Status::TooLong, {}};
      }
      if (in_.size() > 0) return {Status::Line, without_cr(in_.take(in_.size()))};
      return {Status::End, {}};
    }
  }
}

}  // namespace mcp
