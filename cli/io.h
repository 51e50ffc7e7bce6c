#pragma once
// Writing to the standard streams. Results go to standard output; help,
// failures and warnings to standard error.
#include <optional>
#include <string>
#include <string_view>

namespace vault {
class HeldIndex;
}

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
// The Capture is the call's context: a caller that keeps the index open
// lends it through `index`, and the verbs that read the index use it
// (open_index.h) rather than open the file themselves.
class Capture {
 public:
  explicit Capture(std::optional<std::string> input = std::nullopt);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string out;
  std::string err;
  std::optional<std::string> input;
  vault::HeldIndex* index = nullptr;

 private:
  Capture* previous_;
};

// The innermost live Capture of this thread, or null.
Capture* active_capture();

}  // namespace cli
