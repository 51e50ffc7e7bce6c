#include "cli/io.h"

#include <cstdio>
#include <string>

namespace cli {

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void warn(std::string_view message) {
  std::string line = "vorna-quelm: ";
  line += message;
  line += '\n';
  err(line);
}

}  // namespace cli
