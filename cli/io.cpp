/*
 * Sends text to standard output or standard error, and prepares note-derived fields for display.
 * fields() asks secrets::hold_keys once for the whole batch, then pays for secrets::shown only on
 * the texts it flags.
 */
#include "cli/io.h"

#include <cstdio>
#include <string>

#include "render/captured.h"
#include "secrets/names.h"
#include "util/quote.h"

namespace cli {

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void err(std::string_view text) {
  // Standard error is flushed at every write, unlike standard output, which is left to its buffer.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void warn(std::string_view message) { err(render::warning_line(message) + "\n"); }

std::string field(std::string_view text) { return util::escape_controls(secrets::shown(text)); }

std::vector<std::string> fields(const std::vector<std::string_view>& texts) {
  // One flag per text, indexed like texts; an unflagged text skips secrets::shown and only has its
  // control characters escaped.
  const std::vector<bool> keyed = secrets::hold_keys(texts);
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out.push_back(keyed[i] ? field(texts[i]) : util::escape_controls(texts[i]));
  }
  return out;
}

}  // namespace cli
