#pragma once
// Downloads one web page: a single HTTP(S) GET with browser-like headers,
// redirects followed, cookies kept within the call, and a verdict on
// whether the response is a page worth parsing. Failures are one-line
// messages meant to be shown to the user as they are.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace fetch {

struct FetchResult {
  std::string html;  // body decoded as UTF-8, invalid sequences replaced
  std::string final_url;  // URL of the response after all redirects
};

// Time limits of one fetch: from sending the request until the final
// response's headers, then a fresh one for reading the body.
struct FetchLimits {
  std::chrono::milliseconds headers{15000};
  std::chrono::milliseconds body{15000};
};

// The largest page accepted, in bytes of decoded text.
inline constexpr std::size_t kMaxPageBytes = 5 * 1024 * 1024;

std::expected<FetchResult, std::string> fetch_page(std::string_view url);
// The same with other time limits (tests use short ones).
std::expected<FetchResult, std::string> fetch_page(std::string_view url, const FetchLimits& limits);

// The standard reason phrase of an HTTP status code; empty when unknown.
std::string_view reason_phrase(long status);

// Bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace fetch
