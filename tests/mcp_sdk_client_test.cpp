// The official MCP TypeScript SDK client against the server: the script
// tests/mcp-client/client.mjs connects over stdio and then over HTTP, lists
// and calls every tool (the SDK validates each result against its output
// schema), reads a resource and provokes errors. Skipped where node or the
// SDK is missing (scripts/setup.sh installs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/program.h"

using testing_support::run_program;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

TEST(McpSdkClient, ConnectsListsAndCallsEveryTool) {
  const fs::path client_dir = fs::path(QUELM_SOURCE_DIR) / "tests/mcp-client";
  const auto node = find_on_path("node");
  if (!node) GTEST_SKIP() << "node is not installed (scripts/setup.sh installs it)";
  if (!fs::exists(client_dir / "node_modules/@modelcontextprotocol/sdk/package.json")) {
    GTEST_SKIP() << "the MCP SDK is not installed in tests/mcp-client (run scripts/setup.sh)";
  }
  TempDir t;
  const fs::path vault = t.path / "vault";
  const fs::path index = t.path / "index.db";
  fs::create_directories(vault / "Raw");
  std::ofstream(vault / "Raw/alpha.md") << "---\ntype: raw\ntitle: Alpha\n---\n\nGradient noise scale.\n";
  const std::map<std::string, std::optional<std::string>> env{{"VORNA_VAULT", vault.string()},
                                                              {"VORNA_VAULT_INDEX", index.string()}};
  ASSERT_EQ(run_program({.args = {"reindex", "--all"}, .env = env}).status, 0);

  // Over stdio, then over HTTP (a server the script starts and stops).
  for (const char* mode : {"stdio", "http"}) {
    const auto r = run_program(
        {.args = {(client_dir / "client.mjs").string(), QUELM_BINARY, vault.string(), index.string(), mode},
         .env = env,
         .program = node->string(),
         .cwd = client_dir,
         .timeout = std::chrono::seconds(120)});
    EXPECT_EQ(r.status, 0) << mode << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("ok: "), std::string::npos) << mode << "\n" << r.out << r.err;
  }
}

}  // namespace
