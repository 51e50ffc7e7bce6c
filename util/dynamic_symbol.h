#pragma once
// Functions looked up in a library opened with dlopen.
#include <dlfcn.h>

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

}  // namespace util
