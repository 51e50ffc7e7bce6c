/*
 * Tests fetch_page and decode_utf8_lossy against servers on the local machine. LocalServer runs
 * httplib handlers that echo back what each request carried, and RawServer answers with a fixed
 * byte string, which allows responses httplib would not build. Most tests compare the exact error
 * string, so the one-line messages are part of what is tested and changing their wording breaks
 * these cases. The timing and cancel tests pair short FetchLimits or a cancel flag with handlers
 * that stall, and bound the wall-clock time so a limit that is ignored shows up as a failure.
 */
#include "fetch/fetcher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "testing/servers.h"
#include "util/cancel.h"

namespace fetch {
namespace {

using std::chrono::milliseconds;
using testing_support::LocalServer;
using testing_support::RawServer;

// A small well-formed page, served wherever only the page's acceptance matters and not its
// content.
const std::string kPage = "<html><head><title>T</title></head><body><p>hello</p></body></html>";

// Folds a result into one string so a single EXPECT_EQ checks the message; a success becomes
// "(success)", which matches no expected message, so an unexpected success fails with a readable
// diff.
std::string error_of(const std::expected<FetchResult, std::string>& r) {
  return r ? std::string("(success)") : r.error();
}

TEST(FetchPage, RejectsUrlsWithoutAnHttpScheme) {
  // The scheme check is exact and case-sensitive: upper or mixed case, a leading space, a single
  // slash, an empty string and a schemeless host are all refused before any request is made.
  for (const char* url : {"HTTP://example.com/", " http://example.com/", "ftp://example.com/", "http:/",
                          "https:/", "", "example.com", "Https://example.com"}) {
    EXPECT_EQ(error_of(fetch_page(url)), "URL must start with http:// or https://") << url;
  }
  // The bare scheme passes the check and fails as a request.
  EXPECT_TRUE(error_of(fetch_page("http://")).starts_with("HTTP request failed: "));
}

TEST(FetchPage, SendsBrowserHeadersAndReturnsThePageAndFinalUrl) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request& req, httplib::Response& res) {
      // The body is the four request headers joined by newlines, so the page shows exactly what
      // the fetcher sent.
      std::string seen = req.get_header_value("User-Agent") + "\n" + req.get_header_value("Accept") + "\n" +
                         req.get_header_value("Accept-Language") + "\n" +
                         req.get_header_value("Accept-Encoding");
      res.set_content(seen, "text/html; charset=utf-8");
    });
  });
  const auto r = fetch_page(server.base());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->html,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0.0.0 Safari/537.36\n"
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\n"
            "en-US,en;q=0.9\n"
            "gzip");
  // A bare host gains the root path.
  EXPECT_EQ(r->final_url, server.base() + "/");
}

TEST(FetchPage, EncodesWhatAUrlCannotCarryAsItIs) {
  LocalServer server([](httplib::Server& s) {
    // The pattern matches every path, so whatever path the encoded URL turns into still reaches
    // this handler.
    s.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("path=" + req.path + " q=" + req.get_param_value("q"), "text/html");
    });
  });
  // Raw UTF-8, spaces and a trailing newline: the server sees the decoded path and query, while
  // the final URL shows é as %C3%A9 and each space as %20, and the newline is dropped from both.
  const auto r = fetch_page(server.base() + "/caf\xC3\xA9 au lait?q=a b\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->html, "path=/caf\xC3\xA9 au lait q=a b");
  EXPECT_EQ(r->final_url, server.base() + "/caf%C3%A9%20au%20lait?q=a%20b");
  // The host is lower-cased in the final address.
  const auto upper = fetch_page("http://LOCALHOST:" + server.base().substr(17) + "/x");
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_EQ(upper->final_url, "http://localhost:" + server.base().substr(17) + "/x");
}

TEST(FetchPage, FollowsTenRedirectsKeepingCookiesButNotEleven) {
  LocalServer server([](httplib::Server& s) {
    // Each hop n redirects to n - 1, with 302 on odd and 301 on even hops, so both redirect codes
    // are followed.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("cookie=" + req.get_header_value("Cookie"), "text/html");
        return;
      }
      // The cookie is set only when a request arrives without one, so the echo at hop 0 shows that
      // the cookie from the first hop was sent on every hop after it.
      if (!req.has_header("Cookie")) res.set_header("Set-Cookie", "session=abc; Path=/");
      res.set_redirect("/hop/" + std::to_string(n - 1), n % 2 ? 302 : 301);
    });
  });
  // Starting at hop 10 takes ten redirects (10 down to 0), the most accepted; starting at 11 takes
  // eleven and fails as a request error.
  const auto ten = fetch_page(server.url("/hop/10"));
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->html, "cookie=session=abc");
  EXPECT_EQ(ten->final_url, server.url("/hop/0"));

  EXPECT_TRUE(error_of(fetch_page(server.url("/hop/11"))).starts_with("HTTP request failed: "));
}

TEST(FetchPage, EachCallStartsWithoutCookies) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=abc; Path=/");
      res.set_content("set", "text/html");
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("cookie=" + req.get_header_value("Cookie"), "text/html");
    });
  });
  // The cookie set by this call must not be sent on the next one, so the echo shows an empty
  // value.
  ASSERT_TRUE(fetch_page(server.url("/set")));
  EXPECT_EQ(fetch_page(server.url("/echo"))->html, "cookie=");
}

TEST(FetchPage, RefusesStatusesOutsideTwoHundreds) {
  LocalServer server([](httplib::Server& s) {
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("<html><body>error page</body></html>", "text/html");
    });
  });
  // The shown text is the code followed by its reason phrase; 304 is included because a 3xx that
  // is not a redirect is refused like any other status outside 200 to 299.
  const struct {
    int status;
    const char* shown;
  } cases[] = {{404, "404 Not Found"},
               {500, "500 Internal Server Error"},
               {403, "403 Forbidden"},
               {418, "418 I'm a teapot"},
               {304, "304 Not Modified"}};
  for (const auto& c : cases) {
    const std::string url = server.url("/status/" + std::to_string(c.status));
    // The message format is "server returned <code> <phrase> for <url>", with the URL exactly as
    // it was passed.
    EXPECT_EQ(error_of(fetch_page(url)), "server returned " + std::string(c.shown) + " for " + url);
  }
}

TEST(FetchPage, StatusMessageNamesTheUrlAsPassedNotTheRedirectTarget) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/gone"); });
    s.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 410;
      res.set_content("gone", "text/html");
    });
  });
  // The 410 comes from the redirect target, but the message names the URL the caller passed.
  EXPECT_EQ(error_of(fetch_page(server.url("/old"))), "server returned 410 Gone for " + server.url("/old"));
}

TEST(FetchPage, AcceptsOnlyPageContentTypes) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/typed", [](const httplib::Request& req, httplib::Response& res) {
      // The content type comes from the query parameter t, so one route serves every case.
      res.set_content(kPage, req.get_param_value("t"));
    });
  });
  const struct {
    const char* type;
    bool accepted;
  } cases[] = {{"text/html", true},
               {"text/plain; charset=ISO-8859-1", true},
               {"application/xhtml+xml", true},
               {"text/html;charset=utf-8", true},
               {"TEXT/HTML", false},
               {"application/json", false},
               {"image/png", false}};
  for (const auto& c : cases) {
    httplib::Params p{{"t", c.type}};
    // The type is percent-encoded into the query so that its slash, semicolon, space and plus
    // survive the trip.
    const std::string url = server.url("/typed?" + httplib::detail::params_to_query_str(p));
    const auto r = fetch_page(url);
    if (c.accepted) {
      EXPECT_TRUE(r) << c.type << ": " << error_of(r);
    } else {
      EXPECT_EQ(error_of(r), std::string("expected HTML but got content-type: ") + c.type);
    }
  }
}

TEST(FetchPage, MissingOrNonAsciiContentTypeCountsAsEmpty) {
  // RawServer sends these exact bytes, so it can omit the header, put a non-ASCII byte in it, or
  // send it twice.
  RawServer missing("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_EQ(error_of(fetch_page(missing.url("/"))), "expected HTML but got content-type: ");

  RawServer non_ascii(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=\xC3\xA9\r\nContent-Length: 5\r\n"
      "Connection: close\r\n\r\nhello");
  // One non-ASCII byte in the value makes the whole value count as empty, so the message ends
  // right after the colon.
  EXPECT_EQ(error_of(fetch_page(non_ascii.url("/"))), "expected HTML but got content-type: ");

  // Only the first of two content-type headers counts.
  RawServer doubled(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Type: text/html\r\n"
      "Content-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_EQ(error_of(fetch_page(doubled.url("/"))), "expected HTML but got content-type: application/json");
}

// A declared character set is decoded; without one, invalid UTF-8 becomes
// U+FFFD.
TEST(FetchPage, DecodesTheDeclaredCharsetElseReplacesInvalidUtf8) {
  // Content-Length 10 counts the bytes c, a, f, E9, space, n, a, EF, v, e.
  RawServer latin1(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Length: 10\r\n"
      "Connection: close\r\n\r\ncaf\xE9 na\xEFve");
  const auto r = fetch_page(latin1.url("/"));
  ASSERT_TRUE(r) << r.error();
  // The Latin-1 bytes E9 and EF become the two-byte UTF-8 sequences C3 A9 and C3 AF.
  EXPECT_EQ(r->html, "caf\xC3\xA9 na\xC3\xAFve");

  RawServer undeclared(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n"
      "Connection: close\r\n\r\ncaf\xE9 na\xEFve");
  const auto u = fetch_page(undeclared.url("/"));
  ASSERT_TRUE(u) << u.error();
  // With no charset each lone high byte becomes the three-byte EF BF BD, so the 10 bytes become
  // 14.
  EXPECT_EQ(u->html, "caf\xEF\xBF\xBD na\xEF\xBF\xBDve");
}

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubsequenceOnce) {
  // A truncated prefix of a valid sequence (E2 82, F0 9F 98) becomes one replacement, while bytes
  // that cannot continue any valid sequence at that point (the surrogate ED A0 80, overlong C0,
  // FF, FE) each become their own.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain \xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},  // truncated three-byte sequence
      {"x\xF0\x9F\x98", "x\xEF\xBF\xBD"},  // truncated at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(FetchPage, SizeLimitIsFiveMebibytesOfText) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
      // Exactly kMaxPageBytes, 5,242,880 bytes, is accepted, so the limit is inclusive; one byte
      // more is refused.
      res.set_content(std::string(kMaxPageBytes, 'a'), "text/html");
    });
    s.Get("/over", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kMaxPageBytes + 1, 'a'), "text/html");
    });
    // Invalid bytes grow when replaced: 2,000,000 of them become 6,000,000.
    s.Get("/grows", [](const httplib::Request&, httplib::Response& res) {
      // The raw 2,000,000 bytes are under the limit, but their 6,000,000 bytes of replacement text
      // exceed 5,242,880, so the limit applies to the decoded text.
      res.set_content(std::string(2'000'000, '\xFF'), "text/html");
    });
  });
  const auto exact = fetch_page(server.url("/exact"));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->html.size(), kMaxPageBytes);
  EXPECT_EQ(error_of(fetch_page(server.url("/over"))), "response too large (>5MB)");
  EXPECT_EQ(error_of(fetch_page(server.url("/grows"))), "response too large (>5MB)");
}

TEST(FetchPage, AnEndlessBodyStopsAtTheSizeLimit) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // The provider never calls done(), so the body never ends and only the size limit can stop
      // the read; 5 MiB is passed after 80 chunks of 64 KiB.
      res.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(fetch_page(server.url("/endless"))), "response too large (>5MB)");
  // Ten seconds is below the default 15-second body limit, so the fetch has to stop on size rather
  // than waiting for a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FetchPage, DecodesGzip) {
  static const char gz[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\xc9\x28\xc9\xcd\xb1\xb3\x49\xca\x4f\xa9\xb4\xb3\x29"
      "\xb0\x2b\x2e\x2c\x4d\x4d\xad\x4a\x4d\x51\x28\x48\x4c\x4f\xb5\xd1\x2f\xb0\xb3\xd1\x87\x48\xe9\x83"
      "\xd5\x01\x00\xef\x10\x2f\xc7\x2e\x00\x00\x00";
  // sizeof minus one drops the literal's terminating NUL, yet it keeps the NUL bytes inside the
  // stream, which strlen would cut at.
  const std::string body(gz, sizeof gz - 1);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: ";
  // Content-Length is taken from the body's size, so only the gzip encoding is under test.
  RawServer good(head + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const auto r = fetch_page(good.url("/"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->html, "<html><body><p>squeezed page</p></body></html>");

  const std::string broken = "not gzip at all, just bytes";
  RawServer bad(head + std::to_string(broken.size()) + "\r\nConnection: close\r\n\r\n" + broken);
  // Bytes declared as gzip that do not inflate are a body read failure, not a page of raw bytes.
  EXPECT_TRUE(error_of(fetch_page(bad.url("/"))).starts_with("failed to read response body: "));
}

TEST(FetchPage, ABodyShorterThanItsLengthIsAReadFailure) {
  // Content-Length promises 1000 bytes, but only the nine bytes of "only this" follow.
  RawServer liar("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\nonly this");
  EXPECT_TRUE(error_of(fetch_page(liar.url("/"))).starts_with("failed to read response body: "));
}

TEST(FetchPage, TimeLimitsCoverTheHeadersThenTheBodyAfresh) {
  LocalServer server([&](httplib::Server& s) {
    s.Get("/slow-headers", [&](const httplib::Request&, httplib::Response& res) {
      // The stall of 8000 ms is far past the 300 ms header limit.
      testing_support::stall(server.stopping(), milliseconds(8000));
      res.set_content(kPage, "text/html");
    });
    s.Get("/slow-body", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [&](std::size_t offset, httplib::DataSink& sink) {
        // The first chunk is written at once, so the headers arrive in time; later calls stall, so
        // only the body limit can trip.
        if (offset > 0) testing_support::stall(server.stopping(), milliseconds(8000));
        return sink.write("<html>", 6);
      });
    });
    // Slow headers and a slow body, each within its own limit.
    s.Get("/slow-both", [&](const httplib::Request&, httplib::Response& res) {
      // Each stall of 1200 ms is within its own 2000 ms limit, but together they take 2400 ms, so
      // success shows that the body limit starts afresh after the headers.
      testing_support::stall(server.stopping(), milliseconds(1200));
      res.set_chunked_content_provider("text/html", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("<html>", 6);
        testing_support::stall(server.stopping(), milliseconds(1200));
        sink.write("</html>", 7);
        sink.done();
        return true;
      });
    });
  });
  const FetchLimits quick{milliseconds(300), milliseconds(300)};
  const auto start = std::chrono::steady_clock::now();
  // The expected message contains an em dash written as its UTF-8 bytes.
  EXPECT_EQ(error_of(fetch_page(server.url("/slow-headers"), quick)),
            "request timed out \xE2\x80\x94 the site took too long to respond");
  EXPECT_EQ(error_of(fetch_page(server.url("/slow-body"), quick)),
            "failed to read response body: operation timed out");
  // Both failures must end well before the 8-second stalls, so the limits cut them short and the
  // server finishing does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));

  const auto both = fetch_page(server.url("/slow-both"), FetchLimits{milliseconds(2000), milliseconds(2000)});
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->html, "<html></html>");
}

// A fetch run under a cancel flag stops once the flag is set, long before
// the stalled page would have answered; without the flag it is left alone.
TEST(FetchPage, StopsWhenTheWorkIsCancelled) {
  LocalServer server([&](httplib::Server& s) {
    s.Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
      testing_support::stall(server.stopping(), milliseconds(20000));
      res.set_content(kPage, "text/html");
    });
  });
  // Another thread sets the flag after 300 ms, while the fetch is waiting on a stall of 20
  // seconds.
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(300));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  std::expected<FetchResult, std::string> r;
  {
    // The scope covers only this block; after it ends, cancel_requested() must be false even
    // though the flag is still true.
    const util::CancelScope scope(&cancel);
    r = fetch_page(server.url("/stalls"));
  }
  canceller.join();
  EXPECT_EQ(error_of(r), "request cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(util::cancel_requested()) << "the scope ended with the fetch";
}

TEST(FetchPage, ClosedPortCannotConnect) {
  // A port with no listener; the refusal is reported as "could not connect to" followed by the URL
  // as passed.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/page";
  EXPECT_EQ(error_of(fetch_page(url)), "could not connect to " + url);
}

TEST(FetchPage, RefusesAnUntrustedCertificate) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  {
    httplib::SSLServer server(cert, key);
    ASSERT_TRUE(server.is_valid());
    server.Get("/",
               [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    // A certificate that fails verification gives the same message as a refused connection.
    EXPECT_EQ(error_of(fetch_page(url)), "could not connect to " + url);
    // listen_after_bind blocks until stop(), so the join would not return without it.
    server.stop();
    thread.join();
  }
  // The certificate and key are freed only after the server's block has closed.
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace
}  // namespace fetch
