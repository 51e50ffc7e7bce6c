#pragma once
// A verb's failure: the message shown after the program prefix, and the
// exit status.
#include <expected>
#include <string>
#include <vector>

#include "vault/error.h"

namespace cli {

struct Fail {
  std::string message;
  int code = 1;

  Fail(std::string m, int c) : message(std::move(m)), code(c) {}
  // A vault error always fails with code 1 and its display text.
  Fail(const vault::VaultError& e) : message(e.display()), code(1) {}  // NOLINT
};

using Outcome = std::expected<void, Fail>;
using Args = std::vector<std::string>;

inline std::unexpected<Fail> fail(std::string message, int code) {
  return std::unexpected(Fail(std::move(message), code));
}
inline std::unexpected<Fail> fail(const vault::VaultError& e) { return std::unexpected(Fail(e)); }

}  // namespace cli
