// The MCP message reader and dispatcher on arbitrary input: the bytes are
// read as lines (with a small size cap, so that refusals happen) and each is
// handled by a server with one tool. Properties: every outgoing message is a
// JSON-RPC 2.0 object with an id or a method, and every error carries one
// of the protocol's codes.
#include <algorithm>
#include <cstring>

#include "fuzz/check.h"
#include "mcp/line_reader.h"
#include "mcp/server.h"

namespace {

bool known_code(int code) {
  return code == mcp::kParseError || code == mcp::kInvalidRequest || code == mcp::kMethodNotFound ||
         code == mcp::kInvalidParams || code == mcp::kResourceNotFound;
}

mcp::Handlers handlers() {
  mcp::Handlers h;
  h.server_name = "fuzz";
  h.server_version = "0";
  mcp::Tool echo;
  echo.name = "echo";
  echo.description = "echo";
  echo.input_schema = util::Json{{"type", "object"}};
  echo.output_schema = util::Json{{"type", "object"}};
  echo.call = [](const util::Json& args) -> std::expected<mcp::ToolResult, mcp::CallError> {
    if (args.contains("fail")) return std::unexpected(mcp::CallError{mcp::kInvalidParams, "fail"});
    return mcp::ToolResult{args, {util::dump(args)}, false};
  };
  h.tools.push_back(std::move(echo));
  h.list_resources = [] { return std::vector<mcp::Resource>(1200, {"vault:x.md", "x.md", "text/markdown"}); };
  h.read_resource = [](std::string_view uri) -> std::expected<mcp::ResourceText, mcp::CallError> {
    if (uri != "vault:x.md") return std::unexpected(mcp::CallError{mcp::kResourceNotFound, "not found"});
    return mcp::ResourceText{std::string(uri), "text/markdown", "x"};
  };
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  mcp::LineReader reader(
      [&](char* buffer, std::size_t want) -> ssize_t {
        // Short reads of varying length, to split lines anywhere.
        const std::size_t n = std::min({want, size - pos, std::size_t{1} + pos % 97});
        std::memcpy(buffer, data + pos, n);
        pos += n;
        return static_cast<ssize_t>(n);
      },
      4096);
  auto writer = [](const util::Json& m) {
    FUZZ_CHECK(m.is_object());
    FUZZ_CHECK(m.value("jsonrpc", "") == "2.0");
    FUZZ_CHECK(m.contains("id") || m.contains("method"));
    if (m.contains("error")) FUZZ_CHECK(known_code(m.at("error").at("code").get<int>()));
    FUZZ_CHECK(!util::dump(m).empty());
  };
  mcp::Server server(handlers(), writer, [](std::string_view) {});
  for (;;) {
    auto next = reader.next();
    if (next.status == mcp::LineReader::Status::End) break;
    server.handle(next);
  }
  return 0;
}
