#pragma once
// LSP's base protocol: each message is a header block (`Content-Length: N`
// and other `Name: value` lines, each ending in CR LF, then an empty line)
// followed by N bytes of JSON. Bytes come from an mcp::Source, as the MCP
// server reads its lines.
#include <cstddef>
#include <string>

#include "mcp/line_reader.h"
#include "util/json.h"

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

  explicit FrameReader(mcp::Source source, std::size_t cap = mcp::kMaxMessageBytes);
  Next next();

 private:
  bool fill();
  // Takes bytes up to and including the next LF; nothing at end of input.
  bool take_line(std::string& line);

  mcp::Source source_;
  std::size_t cap_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

// One message with its header, ready to write.
std::string frame(const util::Json& message);

}  // namespace lsp_server
