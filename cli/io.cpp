#include "cli/io.h"

#include <cstdio>
#include <string>

#include "render/captured.h"
#include "util/quote.h"

namespace cli {

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void warn(std::string_view message) { err(render::warning_line(message) + "\n"); }

std::string field(std::string_view text) { return util::escape_controls(text); }

}  // namespace cli
