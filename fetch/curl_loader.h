#pragma once
// libcurl loaded into the process at run time, on the first fetch, so that
// the commands that never fetch do not pay for loading it and the many
// libraries it depends on. The curl headers still give the types and the
// constants; the entry points come from the table below.
#include <curl/curl.h>

#include <expected>
#include <span>
#include <string>

namespace fetch {

// The libcurl entry points the fetcher uses.
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
};

// The library names tried in turn on this platform.
std::span<const char* const> curl_library_names();

// Opens the first of `names` that loads and resolves every entry point.
// Fails with "failed to load libcurl: <reason>". The library stays loaded.
std::expected<CurlApi, std::string> load_curl(std::span<const char* const> names);

// The process's libcurl: loaded from curl_library_names() and globally
// initialised on the first call, the same answer on every later one.
// Safe to call from several threads.
std::expected<const CurlApi*, std::string> curl_api();

}  // namespace fetch
