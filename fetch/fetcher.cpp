#include "fetch/fetcher.h"
#include "util/cancel.h"
#include "util/charset.h"

#include <cstring>
#include <memory>
#include <optional>

#include "fetch/address.h"
#include "fetch/curl_loader.h"
#include "util/unicode.h"

namespace fetch {

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
constexpr const char* kTimedOut = "request timed out \xE2\x80\x94 the site took too long to respond";
constexpr const char* kTooLarge = "response too large (>5MB)";
constexpr const char* kCancelled = "request cancelled";
constexpr long kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* curl = nullptr;
  Clock::time_point headers_deadline;
  Clock::time_point body_deadline;
  std::chrono::milliseconds body_limit{};
  bool in_body = false;  // the final response's headers were accepted
  bool timed_out = false;  // a deadline passed
  bool too_large = false;
  bool cancelled = false;  // the caller asked the work to stop
  std::optional<std::string> refusal;  // status or content-type verdict
  // Whether the first connection went to a public address; a later one
  // (after a redirect) may not go from there into the local network.
  std::optional<bool> started_public;

  // The response whose headers are arriving.
  long status = 0;
  bool has_location = false;
  std::optional<std::string> content_type;  // first value, raw

  std::string body;
};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The content-type value as the page test sees it: empty when missing or
// when it holds bytes outside visible ASCII and tab.
std::string visible_content_type(const std::optional<std::string>& value) {
  if (!value) return {};
  for (unsigned char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
  }
  return *value;
}

std::optional<std::string> judge(long status, const std::optional<std::string>& content_type,
                                 std::string_view url) {
  if (status < 200 || status > 299) {
    std::string shown = std::to_string(status);
    const std::string_view phrase = reason_phrase(status);
    if (!phrase.empty()) shown.append(" ").append(phrase);
    return "server returned " + shown + " for " + std::string(url);
  }
  const std::string type = visible_content_type(content_type);
  if (type.find("text/html") == std::string::npos && type.find("application/xhtml") == std::string::npos &&
      type.find("text/plain") == std::string::npos) {
    return "expected HTML but got content-type: " + type;
  }
  return std::nullopt;
}

struct HeaderContext {
  Transfer* transfer;
  std::string_view url;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ctx = static_cast<HeaderContext*>(user);
  Transfer& t = *ctx->transfer;
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (starts_with_ci(line, "http/")) {
    // A new response begins.
    t.status = 0;
    t.has_location = false;
    t.content_type.reset();
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      long code = 0;
      std::size_t i = space + 1;
      int digits = 0;
      while (i < line.size() && digits < 3 && line[i] >= '0' && line[i] <= '9') {
        code = code * 10 + (line[i] - '0');
        ++i;
        ++digits;
      }
      if (digits == 3) t.status = code;
    }
    return n;
  }
  if (trim_ows(line).empty()) {
    // End of this response's headers.
    if (t.status >= 100 && t.status < 200) return n;  // informational
    if (t.status >= 300 && t.status < 400 && t.has_location) return n;  // followed
    t.refusal = judge(t.status, t.content_type, ctx->url);
    if (t.refusal) return 0;  // stop: nothing more is needed
    t.in_body = true;
    t.body_deadline = Clock::now() + t.body_limit;
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim_ows(line.substr(colon + 1));
  if (name.size() == 12 && starts_with_ci(name, "content-type")) {
    if (!t.content_type) t.content_type = std::string(value);
  } else if (name.size() == 8 && starts_with_ci(name, "location")) {
    t.has_location = true;
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Decoding never shortens the text, so more raw bytes than the limit
  // can only give a text over the limit: stop reading at once.
  if (t->body.size() + n > kMaxPageBytes) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// Called before each request, redirects included, with the address it is
// connected to. A page the user named on a local address may redirect
// anywhere; a public page may not send the fetch into the local network.
int on_connected(void* user, char* primary_ip, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  const bool now_public = primary_ip != nullptr && is_public_address(primary_ip);
  if (!t->started_public) {
    t->started_public = now_public;
  } else if (*t->started_public && !now_public) {
    t->refusal = "refused a redirect from a public address to a non-public one (" +
                 util::to_valid_utf8(primary_ip != nullptr ? primary_ip : "") + ")";
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (util::cancel_requested()) {
    t->cancelled = true;
    return 1;
  }
  const auto now = Clock::now();
  if (now > (t->in_body ? t->body_deadline : t->headers_deadline)) {
    t->timed_out = true;
    return 1;
  }
  return 0;
}

bool is_connect_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// The URL curl ended at, in normalised form: lower-case host, no default
// port, and a path of at least "/".
std::string normalised_url(const CurlApi& api, const char* effective) {
  if (!effective) return {};
  std::string result = effective;
  CURLU* u = api.url();
  if (!u) return result;
  if (api.url_set(u, CURLUPART_URL, effective, 0) == CURLUE_OK) {
    char* host = nullptr;
    if (api.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
      std::string lower = host;
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      api.free(host);
      api.url_set(u, CURLUPART_HOST, lower.c_str(), 0);
    }
    char* out = nullptr;
    if (api.url_get(u, CURLUPART_URL, &out, CURLU_NO_DEFAULT_PORT) == CURLUE_OK && out) {
      result = out;
      api.free(out);
    }
  }
  api.url_cleanup(u);
  return result;
}

// The URL as a browser would send it: tabs and line breaks removed,
// trailing blanks and control characters dropped, and after the host
// the bytes a URL cannot carry as they are (blanks, quotes, angle
// brackets, non-ASCII) percent-encoded.
std::string request_form(std::string_view url) {
  std::string cleaned;
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  while (!cleaned.empty() && static_cast<unsigned char>(cleaned.back()) <= 0x20) cleaned.pop_back();
  const std::size_t scheme_end = cleaned.find("://");
  const std::size_t path_start =
      scheme_end == std::string::npos ? std::string::npos : cleaned.find_first_of("/?#", scheme_end + 3);
  if (path_start == std::string::npos) return cleaned;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = cleaned.substr(0, path_start);
  bool in_path = true;
  for (std::size_t i = path_start; i < cleaned.size(); ++i) {
    const auto b = static_cast<unsigned char>(cleaned[i]);
    if (b == '?' || b == '#') in_path = false;
    const bool encode = b <= 0x20 || b >= 0x7F || b == '"' || b == '<' || b == '>' || b == '`' ||
                        (in_path && (b == '{' || b == '}'));
    if (encode) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

struct CurlDeleter {
  decltype(CurlApi::easy_cleanup) cleanup;
  void operator()(CURL* c) const { cleanup(c); }
};
struct SlistDeleter {
  decltype(CurlApi::slist_free_all) free_all;
  void operator()(curl_slist* l) const { free_all(l); }
};

}  // namespace

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

std::string decode_utf8_lossy(std::string_view s) {
  return util::to_valid_utf8(s, util::Utf8Replacement::maximal_subpart);
}

std::expected<FetchResult, std::string> fetch_page(std::string_view url) {
  return fetch_page(url, FetchLimits{});
}

std::expected<FetchResult, std::string> fetch_page(std::string_view url, const FetchLimits& limits) {
  const bool http = url.size() >= 7 && url.substr(0, 7) == "http://";
  const bool https = url.size() >= 8 && url.substr(0, 8) == "https://";
  if (!http && !https) return std::unexpected("URL must start with http:// or https://");

  const auto loaded = curl_api();
  if (!loaded) return std::unexpected(loaded.error());
  const CurlApi& api = **loaded;

  std::unique_ptr<CURL, CurlDeleter> handle(api.easy_init(), CurlDeleter{api.easy_cleanup});
  if (!handle) {
    return std::unexpected(std::string("failed to create HTTP client: could not initialise libcurl"));
  }
  CURL* c = handle.get();
  curl_slist* raw_headers = nullptr;
  raw_headers = api.slist_append(raw_headers,
                                 "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  if (raw_headers) {
    curl_slist* more = api.slist_append(raw_headers, "Accept-Language: en-US,en;q=0.9");
    if (more)
      raw_headers = more;
    else {
      api.slist_free_all(raw_headers);
      raw_headers = nullptr;
    }
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers, SlistDeleter{api.slist_free_all});
  if (!headers) return std::unexpected(std::string("failed to create HTTP client: out of memory"));

  Transfer t;
  t.curl = c;
  t.body_limit = limits.body;
  HeaderContext hctx{&t, url};
  char errbuf[CURL_ERROR_SIZE];
  errbuf[0] = '\0';
  const std::string url_text(url);
  const std::string request_url = request_form(url);

  CURLcode setup = CURLE_OK;
  auto set = [&](CURLoption opt, auto value) {
    if (setup == CURLE_OK) setup = api.easy_setopt(c, opt, value);
  };
  set(CURLOPT_ERRORBUFFER, errbuf);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_COOKIEFILE, "");  // in-memory cookie jar
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &hctx);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, on_progress);
  set(CURLOPT_XFERINFODATA, &t);
  // A backstop: the two limits together bound the whole exchange.
  set(CURLOPT_TIMEOUT_MS, static_cast<long>((limits.headers + limits.body).count()));
  if (setup != CURLE_OK) {
    return std::unexpected("failed to create HTTP client: " + std::string(api.easy_strerror(setup)));
  }
  // Known to libcurl 7.80 and later; an older one fetches without the check.
  if (api.easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected) == CURLE_OK) {
    api.easy_setopt(c, CURLOPT_PREREQDATA, &t);
  }
  // The URL goes in last: a URL curl cannot use is a failure of the exchange.
  const CURLcode url_set = api.easy_setopt(c, CURLOPT_URL, request_url.c_str());

  t.headers_deadline = Clock::now() + limits.headers;
  const CURLcode rc = url_set != CURLE_OK ? url_set : api.easy_perform(c);

  const auto describe = [&](CURLcode code) {
    return errbuf[0] != '\0' ? std::string(errbuf) : std::string(api.easy_strerror(code));
  };
  if (rc != CURLE_OK) {
    if (t.cancelled) return std::unexpected(std::string(kCancelled));
    if (t.refusal) return std::unexpected(*t.refusal);
    if (t.too_large) return std::unexpected(std::string(kTooLarge));
    if (t.in_body) {
      const std::string why =
          t.timed_out || rc == CURLE_OPERATION_TIMEDOUT ? std::string("operation timed out") : describe(rc);
      return std::unexpected("failed to read response body: " + why);
    }
    if (t.timed_out || rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(std::string(kTimedOut));
    if (is_connect_failure(rc)) return std::unexpected("could not connect to " + url_text);
    return std::unexpected("HTTP request failed: " + describe(rc));
  }

  // A final response the header callback did not judge (for example a
  // redirect status curl did not follow).
  if (!t.in_body) {
    long status = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (auto refusal = judge(status, t.content_type, url)) return std::unexpected(*refusal);
  }

  char* effective = nullptr;
  api.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  FetchResult result;
  result.final_url = normalised_url(api, effective);
  const std::string type = visible_content_type(t.content_type);
  const std::string charset = util::declared_charset(t.body, type);
  // A declared character set is honoured; undeclared or UTF-8 bodies decode as UTF-8.
  result.html =
      charset.empty() || charset == "utf-8" ? decode_utf8_lossy(t.body) : util::decode_page(t.body, type);
  if (result.html.size() > kMaxPageBytes) return std::unexpected(std::string(kTooLarge));
  return result;
}

}  // namespace fetch
