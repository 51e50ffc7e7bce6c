// What the program maps at start, and where it finds the HTTP server
// module it opens for `mcp --http`: cpp-httplib, OpenSSL and the
// compression libraries they bring are loaded only by the commands that
// need them, so they must not be linked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "httpd/http_module.h"
#include "testing/program.h"

using testing_support::ProgramRun;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// Standard output of a shell command.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  while (const std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(StartupLibraries, ProgramLinksNeitherHttpNorOpenSsl) {
#if !defined(__linux__)
  GTEST_SKIP() << "reads the dynamic loader's list with ldd";
#else
  const std::string program = QUELM_BINARY;
  const std::string libs = command_output("ldd '" + program + "' 2>&1");
  ASSERT_NE(libs.find("libc.so"), std::string::npos) << libs;
  for (const char* lib : {"libcpp-httplib", "libssl", "libcrypto", "libbrotli", "libz.so"}) {
    EXPECT_EQ(libs.find(lib), std::string::npos) << lib << " is linked:\n" << libs;
  }
  // The module beside it is the one that brings cpp-httplib.
  const fs::path module = fs::path(program).parent_path() / QUELM_HTTP_MODULE_NAME;
  ASSERT_TRUE(fs::exists(module)) << module;
  EXPECT_NE(command_output("ldd '" + module.string() + "' 2>&1").find("libcpp-httplib"), std::string::npos);
#endif
}

// A copy of the program in DIR/bin, linked when the file system allows.
fs::path place_program(const fs::path& dir) {
  fs::create_directories(dir / "bin");
  const fs::path copy = dir / "bin" / "vorna-quelm";
  std::error_code ec;
  fs::create_hard_link(QUELM_BINARY, copy, ec);
  if (ec) fs::copy_file(QUELM_BINARY, copy);
  return copy;
}

ProgramRun serve_run(const fs::path& program, const fs::path& dir) {
  ProgramRun r;
  r.program = program.string();
  r.args = {"mcp", "--http", "127.0.0.1:0"};
  r.env = {{"VORNA_VAULT", (dir / "vault").string()},
           {"VORNA_VAULT_INDEX", (dir / "index.db").string()},
           {"HOME", dir.string()},
           {"VORNA_QUELM_MCP_TOKEN", "startup-test-token"}};
  // Only a server that did start would run this long.
  r.timeout = std::chrono::seconds(60);
  return r;
}

TEST(StartupLibraries, MissingOrBrokenModuleFailsNamingTheFile) {
  TempDir tmp;
  const fs::path program = place_program(tmp.path);
  const fs::path installed = tmp.path / "lib" / "vorna-quelm" / QUELM_HTTP_MODULE_NAME;
  const fs::path beside = tmp.path / "bin" / QUELM_HTTP_MODULE_NAME;

  // None: the installed place is named.
  auto res = testing_support::run_program(serve_run(program, tmp.path));
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
  EXPECT_NE(res.err.find("cannot load the HTTP server module " + installed.string() + ": "),
            std::string::npos)
      << res.err;
  EXPECT_NE(res.err.find("No such file"), std::string::npos) << res.err;

  // A file that is no library, beside the program: that one is named.
  std::ofstream(beside) << "not a library\n";
  res = testing_support::run_program(serve_run(program, tmp.path));
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
  EXPECT_NE(res.err.find("cannot load the HTTP server module " + beside.string() + ": "), std::string::npos)
      << res.err;
}

TEST(StartupLibraries, FindsTheModuleInTheInstalledLayout) {
  TempDir tmp;
  const fs::path program = place_program(tmp.path);
  fs::create_directories(tmp.path / "lib" / "vorna-quelm");
  fs::copy_file(fs::path(QUELM_BINARY).parent_path() / QUELM_HTTP_MODULE_NAME,
                tmp.path / "lib" / "vorna-quelm" / QUELM_HTTP_MODULE_NAME);

  // The server announces itself once listening; it is then stopped.
  int err_pipe[2];
  ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  const ProgramRun r = serve_run(program, tmp.path);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (!r.env.contains(kv.substr(0, kv.find('=')))) env_strings.push_back(kv);
  }
  for (const auto& [k, v] : r.env) env_strings.push_back(k + "=" + *v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{r.program};
  args.insert(args.end(), r.args.begin(), r.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    execve(r.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  std::string err;
  char buf[4096];
  while (err.find("/mcp\n") == std::string::npos) {
    pollfd p{err_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = read(err_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    err.append(buf, static_cast<std::size_t>(n));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(err_pipe[0]);
  EXPECT_NE(err.find("vorna-quelm: MCP server at http://127.0.0.1:"), std::string::npos) << err;
}

}  // namespace
