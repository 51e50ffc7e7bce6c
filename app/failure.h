#pragma once
// An operation's failure: the message a front end shows after the program
// prefix, and the exit status the command line gives it (1 for a run-time
// failure, 2 for a request that cannot be carried out as given).
#include <expected>
#include <string>
#include <vector>

#include "notefile/error.h"

namespace app {

struct Failure {
  std::string message;
  int code = 1;
  // Shown one a line after the message (the notes a name could mean, say).
  std::vector<std::string> lines;

  Failure(std::string m, int c) : message(std::move(m)), code(c) {}
  // A vault error always fails with code 1 and its display text.
  Failure(const notefile::VaultError& e) : message(e.display()), code(1) {}  // NOLINT
};

template <class T>
using Expected = std::expected<T, Failure>;

inline std::unexpected<Failure> failure(std::string message, int code) {
  return std::unexpected(Failure(std::move(message), code));
}
inline std::unexpected<Failure> failure(const notefile::VaultError& e) { return std::unexpected(Failure(e)); }

}  // namespace app
