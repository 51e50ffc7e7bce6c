#pragma once
// Functions looked up in a library opened with dlopen.
#include <dlfcn.h>

#include <expected>
#include <span>
#include <string>

namespace util {

// dlerror's text for the last failure, cleared by the call.
inline std::string dl_error_text() {
  const char* text = dlerror();
  return text ? std::string(text) : std::string("unknown error");
}

// Sets `out` to the address of `symbol` in `library`, or `error` to why it
// is missing.
template <class Fn>
bool resolve_symbol(void* library, const char* symbol, Fn& out, std::string& error) {
  dlerror();  // clear any earlier error
  void* address = dlsym(library, symbol);
  if (address == nullptr) {
    error = dl_error_text();
    return false;
  }
  out = reinterpret_cast<Fn>(address);
  return true;
}

// The entry points of the first library of `names` that opens and in which
// `resolve(library, api, error)` finds every symbol; a library missing one
// is closed again. Otherwise why the last one failed. The library found
// stays open for the life of the process.
template <class Api, class Resolve>
std::expected<Api, std::string> load_first(std::span<const char* const> names, Resolve resolve) {
  std::string error = "no library name to try";
  for (const char* name : names) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      error = dl_error_text();
      continue;
    }
    Api api;
    if (resolve(library, api, error)) return api;
    dlclose(library);
  }
  return std::unexpected(error);
}

}  // namespace util
