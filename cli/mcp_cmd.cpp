// mcp: the vault as a Model Context Protocol server on standard input and
// output, one JSON-RPC message a line.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "cli/environment.h"
#include "cli/flags.h"
#include "cli/verbs.h"
#include "disk/disk.h"
#include "graph/roots.h"
#include "mcp/line_reader.h"
#include "mcp/server.h"
#include "mcp_server/http.h"
#include "mcp_server/note_watch.h"
#include "mcp_server/tools.h"
#include "render/redacted.h"
#include "secrets/redact.h"
#include "util/json.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Requests of the standard-input transport answered at once.
constexpr std::size_t kStreamWorkers = 4;

}  // namespace

Outcome cmd_mcp(const Flags& flags, const app::Context& context) {
  if (!flags.positional.empty()) {
    return fail("mcp takes no positional arguments \xE2\x80\x94 try `vorna quelm mcp`", 2);
  }
  std::vector<fs::path> roots;
  if (const auto given = flags.all_values("root"); !given.empty()) {
    const auto& home = context.places.home;
    if (!home) return fail("HOME is not set", 1);
    for (const auto& value : given) roots.push_back(graph::expand_root(value, *home));
  }
  // A client that goes away ends the server; writes then fail instead of
  // killing it.
  ::signal(SIGPIPE, SIG_IGN);

  const secrets::SecretRedactor redactor;
  // Written by the workers that answer (one at a time), read by the reader.
  std::atomic<bool> output_open = true;
  auto write_line = [&](util::Json message) {
    if (!output_open) return;
    render::redact_strings(message, redactor);
    output_open = disk::real().write_all(STDOUT_FILENO, util::dump(message) + "\n") == 0;
  };
  auto log_line = [&](std::string_view line) {
    std::string text = redactor.redact(line).text + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  mcp::Server* server_ptr = nullptr;
  auto log = [&](std::string_view level, std::string_view message) {
    if (server_ptr) server_ptr->log(level, message);
  };
  const auto http = flags.value("http");
  auto handlers = mcp_server::vault_mcp_handlers(context.places, std::move(roots), log);
  // Notes changed while serving are told to subscribers over standard
  // output only: HTTP has no stream of the server's own to carry them.
  const auto watch = std::make_shared<mcp_server::NoteWatch>(context.places.vault_root);
  if (!http) mcp_server::NoteWatch::offer(handlers, watch);
  // Over standard input, requests are read by this thread and answered by
  // workers: a ping or a cancellation is not held up by a slow clip.
  mcp::Server server(std::move(handlers), write_line, log_line, kStreamWorkers);
  server_ptr = &server;

  if (http) {
    const auto endpoint = mcp_server::parse_endpoint(*http);
    if (!endpoint) return std::unexpected(endpoint.error());
    return mcp_server::serve_http(
        server, *endpoint, env_value(mcp_server::kTokenVariable),
        [&](util::Json& message) { render::redact_strings(message, redactor); }, log_line);
  }
  // Stopped before the server goes.
  struct Stopped {
    mcp_server::NoteWatch& watch;
    ~Stopped() { watch.stop(); }
  } stopped{*watch};
  watch->start(server);
  mcp::LineReader reader(mcp::fd_source(STDIN_FILENO));
  while (output_open) {
    auto next = reader.next();
    if (next.status == mcp::LineReader::Status::End) break;
    server.handle(next);
  }
  return {};
}

}  // namespace cli
