#include "cli/io.h"

#include <cstdio>
#include <string>

#include "util/quote.h"

namespace cli {

namespace {
thread_local Capture* current = nullptr;
}

Capture::Capture(std::optional<std::string> given) : input(std::move(given)), previous_(current) {
  current = this;
}

Capture::~Capture() { current = previous_; }

Capture* active_capture() { return current; }

void out(std::string_view text) {
  if (current) {
    current->out += text;
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void err(std::string_view text) {
  if (current) {
    current->err += text;
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void warn(std::string_view message) {
  // A message can carry user text (a file name, an address); its control
  // characters are escaped so the warning stays one line and cannot
  // drive the terminal.
  std::string line = "vorna-quelm: ";
  line += util::escape_controls(message);
  line += '\n';
  err(line);
}

}  // namespace cli
