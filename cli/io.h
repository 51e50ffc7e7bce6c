#pragma once
// Writing to the standard streams. Results go to standard output; help,
// failures and warnings to standard error.
#include <optional>
#include <string>
#include <string_view>

namespace cli {

void out(std::string_view text);
void err(std::string_view text);
// One warning line on standard error: "vorna-quelm: {}" and a line feed.
void warn(std::string_view message);

// While a Capture lives, out() and err() on its thread append to it rather
// than write to the streams, and a body that would be read from standard
// input is `input` instead (empty when none is given: the real standard
// input is never read). Used to run a verb for a caller that is not a
// terminal (the MCP server). Captures nest; the innermost one wins.
class Capture {
 public:
  explicit Capture(std::optional<std::string> input = std::nullopt);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string out;
  std::string err;
  std::optional<std::string> input;

 private:
  Capture* previous_;
};

// The innermost live Capture of this thread, or null.
Capture* active_capture();

}  // namespace cli
