#pragma once
// SHA-256 from the system's libcrypto, loaded into the process on the first
// digest: most commands never take one, and linking libcrypto would make
// every start pay for loading and relocating it.
#include <array>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace util {

using Sha256Digest = std::array<unsigned char, 32>;

// libcrypto's entry points (declared in sha256.cpp).
struct LibcryptoApi;

// The libcrypto files tried in turn on this platform.
std::span<const char* const> libcrypto_names();

// One digest context, reused for many texts. Not for several threads at
// once.
class Sha256 {
 public:
  // A context from the process's libcrypto (loaded from libcrypto_names()
  // on the first call, kept for every later one), or why SHA-256 is
  // unavailable: "failed to load libcrypto: <reason>".
  static std::expected<Sha256, std::string> open();
  // The same, from the first of `names` that loads; for tests.
  static std::expected<Sha256, std::string> open_from(std::span<const char* const> names);

  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  std::expected<Sha256Digest, std::string> digest(std::string_view bytes);

 private:
  Sha256(std::shared_ptr<const LibcryptoApi> api, void* md, void* ctx)
      : api_(std::move(api)), md_(md), ctx_(ctx) {}
  static std::expected<Sha256, std::string> start(std::shared_ptr<const LibcryptoApi> api);
  void release();

  std::shared_ptr<const LibcryptoApi> api_;
  void* md_ = nullptr;  // EVP_MD
  void* ctx_ = nullptr;  // EVP_MD_CTX
};

// The digest of `bytes`, or why SHA-256 is unavailable.
std::expected<Sha256Digest, std::string> sha256(std::string_view bytes);

}  // namespace util
