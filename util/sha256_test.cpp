/*
 * These tests check that SHA-256 reaches libcrypto only at run time and that contexts behave as
 * documented. The first test must run before anything else digests: on Linux it checks that
 * libcrypto is not yet in the process, races four threads through the first load, and then checks
 * that the library is present. The other tests reuse one context across many texts, digest again
 * after a move, and cover `open_from` with a missing name and with a library that lacks the entry
 * points.
 */
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "testing/mapped_library.h"
#include "util/hex.h"

namespace util {
namespace {

// Runs first in this program: nothing has digested anything yet.
TEST(Sha256, LoadsLibcryptoOnFirstDigestOnly) {
#if defined(__linux__)
  EXPECT_FALSE(testing_support::library_mapped("libcrypto")) << "libcrypto is linked into the program";
#endif
  // One slot per thread, each written only by its own thread, so no lock is needed; the joins come
  // before any slot is read.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      const auto d = sha256("abc");
      // Storing the error text in place of the hex makes a failed load show up as a mismatch that
      // names the reason.
      seen[i] = d ? hex(*d) : d.error();
    });
  }
  for (auto& t : threads) t.join();
  // Every thread, including those that raced the first load, must end with the same digest.
  for (const auto& s : seen) EXPECT_EQ(s, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
#if defined(__linux__)
  // After a digest the library is present, so it was loaded at run time rather than linked in.
  EXPECT_TRUE(testing_support::library_mapped("libcrypto"));
#endif
}

TEST(Sha256, OneContextDigestsManyTextsEachAfresh) {
  auto sha = Sha256::open();
  ASSERT_TRUE(sha) << sha.error();
  struct Case {
    std::string text;
    const char* digest;
  };
  // The cases include empty text, a million bytes, and an embedded NUL; the length-taking
  // std::string constructor keeps the NUL and the bytes after it.
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  // Twice over, so that each digest starts from a fresh state.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const auto d = sha->digest(c.text);
      ASSERT_TRUE(d) << d.error();
      EXPECT_EQ(hex(*d), c.digest) << c.text.substr(0, 20);
    }
  }
  // A moved context goes on digesting.
  Sha256 moved = std::move(*sha);
  const auto d = moved.digest("abc");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(hex(*d), cases[1].digest);
}

TEST(Sha256, ReportsALibraryThatDoesNotLoad) {
  // No such file exists, so the error must carry the fixed prefix and also name the file it tried.
  static constexpr std::array<const char*, 1> kMissing = {"libcrypto-not-here.so.99"};
  const auto sha = Sha256::open_from(kMissing);
  ASSERT_FALSE(sha);
  EXPECT_TRUE(sha.error().starts_with("failed to load libcrypto: ")) << sha.error();
  EXPECT_NE(sha.error().find("libcrypto-not-here.so.99"), std::string::npos) << sha.error();

#if defined(__linux__)
  // A library without the entry points is passed over for the next name.
  static constexpr std::array<const char*, 2> kWrongThenRight = {"libz.so.1", "libcrypto.so.3"};
  // This expects libcrypto.so.3 to be installed; the digest checks that the fallback really works
  // and did not just open.
  auto sha2 = Sha256::open_from(kWrongThenRight);
  ASSERT_TRUE(sha2) << sha2.error();
  const auto d = sha2->digest("abc");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(hex(*d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
#endif
}

}  // namespace
}  // namespace util
