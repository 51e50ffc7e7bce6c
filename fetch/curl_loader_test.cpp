#include "fetch/curl_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "testing/mapped_library.h"

namespace fetch {
namespace {

// Runs first in this program: nothing has asked for libcurl yet.
TEST(CurlApi, LoadsTheLibraryOnFirstUseOnlyAndOnce) {
#if defined(__linux__)
  EXPECT_FALSE(testing_support::library_mapped("libcurl")) << "libcurl is linked into the program";
#endif
  std::vector<const CurlApi*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      const auto api = curl_api();
      if (api) seen[i] = *api;
    });
  }
  for (auto& t : threads) t.join();
  const auto api = curl_api();
  ASSERT_TRUE(api) << api.error();
  for (const CurlApi* p : seen) EXPECT_EQ(p, *api);
#if defined(__linux__)
  EXPECT_TRUE(testing_support::library_mapped("libcurl"));
#endif

  // The table works: a handle and a URL round trip.
  const CurlApi& curl = **api;
  CURL* handle = curl.easy_init();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
  curl.easy_cleanup(handle);
  CURLU* u = curl.url();
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(curl.url_set(u, CURLUPART_URL, "https://Example.com:443/a", 0), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(curl.url_get(u, CURLUPART_HOST, &host, 0), CURLUE_OK);
  EXPECT_STREQ(host, "Example.com");
  curl.free(host);
  curl.url_cleanup(u);
  EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
}

TEST(LoadCurl, FailsWithOneLineNamingTheReason) {
  const std::array<const char*, 1> missing = {"libquelm-no-such-library.so.4"};
  const auto r = load_curl(missing);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("failed to load libcurl: ")) << r.error();
  EXPECT_NE(r.error().find("libquelm-no-such-library.so.4"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find('\n'), std::string::npos);

  EXPECT_EQ(load_curl({}).error(), "failed to load libcurl: no library name to try");

  // A library that loads but is not libcurl.
#if defined(__APPLE__)
  const std::array<const char*, 1> other = {"libSystem.B.dylib"};
#else
  const std::array<const char*, 1> other = {"libc.so.6"};
#endif
  const auto wrong = load_curl(other);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("failed to load libcurl: ")) << wrong.error();
  EXPECT_NE(wrong.error().find("curl_global_init"), std::string::npos) << wrong.error();
}

TEST(LoadCurl, TakesTheFirstNameThatLoads) {
  std::vector<const char*> names = {"libquelm-no-such-library.so.4"};
  for (const char* name : curl_library_names()) names.push_back(name);
  const auto r = load_curl(names);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->url_cleanup, nullptr);
  EXPECT_NE(r->free, nullptr);
}

}  // namespace
}  // namespace fetch
