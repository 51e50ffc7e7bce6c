/*
 * Finds the running executable, lists candidate module paths relative to it, and opens the first
 * that exists with dlopen, returning its serve entry point. An empty program path gives no
 * candidates, which load_http_module reports as an unknown location.
 */
#include "mcp_server/http_module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <cstdint>

#include "util/dynamic_symbol.h"

namespace mcp_server {

namespace fs = std::filesystem;

fs::path running_program() {
  std::error_code ec;
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // A first call with size zero only reports the size needed; the second fills the buffer.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  // Trims the buffer at the terminating NUL.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  fs::path real = fs::canonical(buffer, ec);
#else
  fs::path real = fs::read_symlink("/proc/self/exe", ec);
#endif
  return ec ? fs::path() : real;
}

std::vector<fs::path> http_module_paths(const fs::path& program) {
  if (program.empty()) return {};
  const fs::path dir = program.parent_path();
  return {dir / QUELM_HTTP_MODULE_NAME, dir / ".." / "lib" / "vorna-quelm" / QUELM_HTTP_MODULE_NAME};
}

std::expected<QuelmHttpServeFn, std::string> load_http_module(const std::vector<fs::path>& paths) {
  if (paths.empty()) {
    return std::unexpected("cannot load the HTTP server module " + std::string(QUELM_HTTP_MODULE_NAME) +
                           ": the program's own location is unknown");
  }
  // When no candidate exists the last one is tried anyway, so the error names a real location.
  fs::path chosen = paths.back();
  for (const fs::path& p : paths) {
    if (::access(p.c_str(), F_OK) == 0) {
      chosen = p;
      break;
    }
  }
  const std::string file = chosen.lexically_normal().string();
  std::string error;
  QuelmHttpServeFn serve = nullptr;
  // RTLD_NOW resolves every symbol at load, so a missing one fails here; the handle is never
  // closed on success.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    error = util::dl_error_text();
  } else if (!util::resolve_symbol(module, QUELM_HTTP_SERVE_SYMBOL, serve, error)) {
    dlclose(module);
  } else {
    return serve;
  }
  // dlerror's text mostly starts with the file name already.
  if (error.starts_with(file + ": ")) error.erase(0, file.size() + 2);
  return std::unexpected("cannot load the HTTP server module " + file + ": " + error);
}

}  // namespace mcp_server
