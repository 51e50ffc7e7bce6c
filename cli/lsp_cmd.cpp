// lsp: the vault as a language server for editors (LSP 3.17) on standard
// input and output, each message framed by a Content-Length header.
#include <signal.h>
#include <unistd.h>

#include "cli/verbs.h"
#include "disk/disk.h"
#include "lsp_server/framing.h"
#include "lsp_server/server.h"
#include "mcp/line_reader.h"
#include "mcp/server.h"
#include "render/redacted.h"
#include "secrets/redact.h"

namespace cli {

namespace {}  // namespace

Outcome cmd_lsp(const Flags& flags, const app::Context& context) {
  if (!flags.positional.empty()) {
    return fail("lsp takes no positional arguments \xE2\x80\x94 try `vorna-quelm lsp`", 2);
  }
  // An editor that goes away ends the server; writes then fail instead of
  // killing it.
  ::signal(SIGPIPE, SIG_IGN);
  const secrets::SecretRedactor redactor;
  bool output_open = true;
  lsp_server::Server server(context.places, [&](util::Json message) {
    if (!output_open) return;
    render::redact_strings(message, redactor);
    output_open = disk::real().write_all(STDOUT_FILENO, lsp_server::frame(message)) == 0;
  });
  lsp_server::FrameReader reader(mcp::fd_source(STDIN_FILENO));
  while (output_open && !server.exit_status()) {
    auto next = reader.next();
    using Status = lsp_server::FrameReader::Status;
    if (next.status == Status::End) break;
    if (next.status == Status::TooLong) {
      server.reject(mcp::kInvalidRequest,
                    "message too large: over " + std::to_string(mcp::kMaxMessageBytes) + " bytes");
    } else if (next.status == Status::BadHeader) {
      server.reject(mcp::kParseError, "a message header without a Content-Length");
    } else {
      server.handle_body(next.body);
    }
  }
  // Input that ends without `exit` ends the server as an exit before shutdown.
  if (server.exit_status().value_or(1) != 0) return fail("the editor left without shutdown and exit", 1);
  return {};
}

}  // namespace cli
