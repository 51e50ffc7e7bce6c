#pragma once
// A verb's failure: the message shown after the program prefix, and the
// exit status. The same value the operations fail with.
#include <expected>
#include <string>
#include <vector>

#include "app/failure.h"

namespace cli {

using Fail = app::Failure;
using Outcome = std::expected<void, Fail>;
using Args = std::vector<std::string>;

inline std::unexpected<Fail> fail(std::string message, int code) {
  return std::unexpected(Fail(std::move(message), code));
}
inline std::unexpected<Fail> fail(const notefile::VaultError& e) { return std::unexpected(Fail(e)); }

}  // namespace cli
