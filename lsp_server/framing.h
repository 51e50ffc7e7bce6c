#pragma once
// LSP's base protocol: each message is a header block (`Content-Length: N`
// and other `Name: value` lines, each ending in CR LF, then an empty line)
// followed by N bytes of JSON. Bytes come from a util::ReadBuffer, as the
// MCP server reads its lines.
#include <cstddef>
#include <string>

#include "mcp/line_reader.h"
#include "util/json.h"
#include "util/read_buffer.h"

namespace lsp_server {

class FrameReader {
 public:
  enum class Status {
    Message,  // `body` holds one message's bytes
    TooLong,  // a message over the cap: its bytes were skipped
    BadHeader,  // a header block without a usable Content-Length
    End,  // end of input (or a read error, or input cut inside a message)
  };
  struct Next {
    Status status;
    std::string body;
  };

  explicit FrameReader(util::ByteSource source, std::size_t cap = mcp::kMaxMessageBytes);
  Next next();

 private:
  // Takes bytes up to and including the next LF; nothing at end of input.
  bool take_line(std::string& line);

  util::ReadBuffer in_;
  std::size_t cap_;
};

// One message with its header, ready to write.
std::string frame(const util::Json& message);

}  // namespace lsp_server
