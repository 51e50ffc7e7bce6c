/*
 * Computes SHA-256 with OpenSSL 3's EVP functions found at run time through dlopen and dlsym.
 * load_libcrypto tries each candidate name until one resolves all seven entry points.
 * process_libcrypto does this once per process and shares the resulting table. A Sha256 holds that
 * table by shared_ptr together with a fetched digest and a context, which it reuses for each
 * digest call. Failures at any stage come back as strings, not exceptions.
 */
#include "util/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "util/dynamic_symbol.h"

namespace util {

// Pointers typed from the OpenSSL header's declarations, so calls through them are checked against
// those signatures.
struct LibcryptoApi {
  decltype(&::EVP_MD_fetch) md_fetch = nullptr;
  decltype(&::EVP_MD_free) md_free = nullptr;
  decltype(&::EVP_MD_CTX_new) ctx_new = nullptr;
  decltype(&::EVP_MD_CTX_free) ctx_free = nullptr;
  decltype(&::EVP_DigestInit_ex2) init = nullptr;
  decltype(&::EVP_DigestUpdate) update = nullptr;
  decltype(&::EVP_DigestFinal_ex) final = nullptr;
};

namespace {

constexpr const char* kLoadFailed = "failed to load libcrypto: ";

std::expected<LibcryptoApi, std::string> load_libcrypto(std::span<const char* const> names) {
  auto api = load_first<LibcryptoApi>(names, [](void* library, LibcryptoApi& api, std::string& error) {
    // && stops at the first missing symbol, leaving its dlerror text in error; load_first then
    // closes that library and tries the next name.
    return resolve_symbol(library, "EVP_MD_fetch", api.md_fetch, error) &&
           resolve_symbol(library, "EVP_MD_free", api.md_free, error) &&
           resolve_symbol(library, "EVP_MD_CTX_new", api.ctx_new, error) &&
           resolve_symbol(library, "EVP_MD_CTX_free", api.ctx_free, error) &&
           resolve_symbol(library, "EVP_DigestInit_ex2", api.init, error) &&
           resolve_symbol(library, "EVP_DigestUpdate", api.update, error) &&
           resolve_symbol(library, "EVP_DigestFinal_ex", api.final, error);
  });
  if (!api) return std::unexpected(kLoadFailed + api.error());
  return api;
}

// The process's libcrypto, loaded once and never unloaded.
std::expected<std::shared_ptr<const LibcryptoApi>, std::string> process_libcrypto() {
  static std::once_flag once;
  // Holds an empty error until call_once runs. The lambda stores either a shared table or the load
  // error, and a failure is kept too, so later calls never retry.
  static std::expected<std::shared_ptr<const LibcryptoApi>, std::string> loaded =
      std::unexpected(std::string());
  std::call_once(once, [] {
    auto api = load_libcrypto(libcrypto_names());
    if (api) {
      loaded = std::make_shared<const LibcryptoApi>(*api);
    } else {
      loaded = std::unexpected(api.error());
    }
  });
  return loaded;
}

}  // namespace

std::span<const char* const> libcrypto_names() {
#if defined(__APPLE__)
  // Homebrew's OpenSSL 3 (Apple silicon, then Intel), by the versioned name
  // and then the unversioned link. Full paths only: dyld looks up a bare
  // name in the working directory too, and macOS's own libcrypto ends a
  // process that loads it by name.
  static constexpr std::array<const char*, 4> kNames = {
      "/opt/homebrew/opt/openssl@3/lib/libcrypto.3.dylib",
      "/usr/local/opt/openssl@3/lib/libcrypto.3.dylib",
      "/opt/homebrew/opt/openssl@3/lib/libcrypto.dylib",
      "/usr/local/opt/openssl@3/lib/libcrypto.dylib",
  };
#else
  static constexpr std::array<const char*, 1> kNames = {"libcrypto.so.3"};
#endif
  return kNames;
}

std::expected<Sha256, std::string> Sha256::start(std::shared_ptr<const LibcryptoApi> api) {
  EVP_MD* md = api->md_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* ctx = api->ctx_new();
  // Either allocation may fail alone, so each is freed only if it exists before reporting.
  if (md == nullptr || ctx == nullptr) {
    if (ctx != nullptr) api->ctx_free(ctx);
    if (md != nullptr) api->md_free(md);
    return std::unexpected(std::string("libcrypto has no SHA-256"));
  }
  return Sha256(std::move(api), md, ctx);
}

std::expected<Sha256, std::string> Sha256::open() {
  auto api = process_libcrypto();
  if (!api) return std::unexpected(api.error());
  return start(*api);
}

std::expected<Sha256, std::string> Sha256::open_from(std::span<const char* const> names) {
  auto api = load_libcrypto(names);
  if (!api) return std::unexpected(api.error());
  // A private table, not the process-wide one; load_first leaves the library it found open.
  return start(std::make_shared<const LibcryptoApi>(*api));
}

Sha256::Sha256(Sha256&& other) noexcept
    : api_(std::move(other.api_)),
      md_(std::exchange(other.md_, nullptr)),
      ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  if (this != &other) {
    release();
    api_ = std::move(other.api_);
    md_ = std::exchange(other.md_, nullptr);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

Sha256::~Sha256() { release(); }

void Sha256::release() {
  // A moved-from object has no api_ and null handles, so it frees nothing.
  if (!api_) return;
  if (ctx_ != nullptr) api_->ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
  if (md_ != nullptr) api_->md_free(static_cast<EVP_MD*>(md_));
  ctx_ = nullptr;
  md_ = nullptr;
}

std::expected<Sha256Digest, std::string> Sha256::digest(std::string_view bytes) {
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int size = 0;
  // Init runs on every call and resets the context, so one Sha256 can hash many inputs in turn; a
  // reported size other than the digest's length counts as failure.
  if (api_->init(ctx, static_cast<EVP_MD*>(md_), nullptr) != 1 ||
      api_->update(ctx, bytes.data(), bytes.size()) != 1 || api_->final(ctx, md.data(), &size) != 1 ||
      size != Sha256Digest().size()) {
    return std::unexpected(std::string("the SHA-256 digest failed"));
  }
  Sha256Digest out;
  std::copy_n(md.begin(), out.size(), out.begin());
  return out;
}

std::expected<Sha256Digest, std::string> sha256(std::string_view bytes) {
  // A new Sha256 per call: the libcrypto table is shared, but the digest fetch and the context are
  // made and freed each time.
  auto sha = Sha256::open();
  if (!sha) return std::unexpected(sha.error());
  return sha->digest(bytes);
}

}  // namespace util
