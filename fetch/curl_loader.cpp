#include "fetch/curl_loader.h"

#include <array>
#include <mutex>

#include "util/dynamic_symbol.h"

namespace fetch {

namespace {

constexpr const char* kLoadFailed = "failed to load libcurl: ";

}  // namespace

std::span<const char* const> curl_library_names() {
#if defined(__APPLE__)
  // Homebrew's libcurl (Apple silicon, then Intel), then the system's. Full
  // paths only: dyld looks up a bare name in the working directory too, so
  // a file planted there could be loaded in place of libcurl.
  static constexpr std::array<const char*, 3> kNames = {
      "/opt/homebrew/opt/curl/lib/libcurl.4.dylib",
      "/usr/local/opt/curl/lib/libcurl.4.dylib",
      "/usr/lib/libcurl.4.dylib",
  };
#else
  static constexpr std::array<const char*, 1> kNames = {"libcurl.so.4"};
#endif
  return kNames;
}

std::expected<CurlApi, std::string> load_curl(std::span<const char* const> names) {
  using util::resolve_symbol;
  auto api = util::load_first<CurlApi>(names, [](void* library, CurlApi& api, std::string& error) {
    return resolve_symbol(library, "curl_global_init", api.global_init, error) &&
           resolve_symbol(library, "curl_easy_init", api.easy_init, error) &&
           resolve_symbol(library, "curl_easy_cleanup", api.easy_cleanup, error) &&
           resolve_symbol(library, "curl_easy_setopt", api.easy_setopt, error) &&
           resolve_symbol(library, "curl_easy_perform", api.easy_perform, error) &&
           resolve_symbol(library, "curl_easy_getinfo", api.easy_getinfo, error) &&
           resolve_symbol(library, "curl_easy_strerror", api.easy_strerror, error) &&
           resolve_symbol(library, "curl_slist_append", api.slist_append, error) &&
           resolve_symbol(library, "curl_slist_free_all", api.slist_free_all, error) &&
           resolve_symbol(library, "curl_url", api.url, error) &&
           resolve_symbol(library, "curl_url_set", api.url_set, error) &&
           resolve_symbol(library, "curl_url_get", api.url_get, error) &&
           resolve_symbol(library, "curl_url_cleanup", api.url_cleanup, error) &&
           resolve_symbol(library, "curl_free", api.free, error);
  });
  if (!api) return std::unexpected(kLoadFailed + api.error());
  return api;
}

std::expected<const CurlApi*, std::string> curl_api() {
  // Set once for the whole process: the library is never unloaded.
  static std::once_flag once;
  static std::expected<CurlApi, std::string> loaded = std::unexpected(std::string());
  std::call_once(once, [] {
    loaded = load_curl(curl_library_names());
    if (!loaded) return;
    const CURLcode rc = loaded->global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
      loaded = std::unexpected(kLoadFailed + std::string("global initialisation failed: ") +
                               loaded->easy_strerror(rc));
    }
  });
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace fetch
