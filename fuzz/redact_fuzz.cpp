// Secret redaction on arbitrary text.
#include <algorithm>

#include "fuzz/check.h"
#include "secrets/redact.h"

namespace {

// "<<SECRET:label#hhhh>>" with four lower-case hexadecimal digits.
bool well_formed(std::string_view p) {
  if (!p.starts_with("<<SECRET:") || !p.ends_with(">>") || p.size() < 9 + 1 + 5 + 2) return false;
  const std::string_view hex = p.substr(p.size() - 6, 4);
  return p[p.size() - 7] == '#' && std::all_of(hex.begin(), hex.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  static const secrets::SecretRedactor redactor;
  const auto out = redactor.redact(text);
  if (out.hits.empty()) FUZZ_CHECK(out.text == text);

  // Only a private-key block, which may span anything, can swallow the
  // placeholder an earlier pattern left; every other placeholder stays.
  const bool pem = std::any_of(out.hits.begin(), out.hits.end(),
                               [](const secrets::SecretHit& h) { return h.name == "pem-block"; });
  for (const auto& hit : out.hits) {
    FUZZ_CHECK(well_formed(hit.placeholder));
    FUZZ_CHECK(hit.placeholder.substr(9, hit.name.size()) == hit.name);
    if (!pem) FUZZ_CHECK(out.text.find(hit.placeholder) != std::string::npos);
  }
  // The same text always gives the same result.
  const auto again = redactor.redact(text);
  FUZZ_CHECK(again.text == out.text && again.hits.size() == out.hits.size());
  return 0;
}
