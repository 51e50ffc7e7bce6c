#include <filesystem>
#include <string>

#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/quote.h"
#include "vault/index.h"
#include "vault/location.h"

namespace cli {

namespace {

// The indexed note paths that start with `prefix`; nothing when there is no
// index yet (completion never creates one).
Outcome print_note_paths(const std::string& prefix) {
  const auto path = vault::index_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  auto index = vault::Index::open(path);
  if (!index) return {};
  std::string text;
  const auto visited = index->for_each_path_title([&](std::string_view p, std::string_view) {
    if (p.substr(0, prefix.size()) != prefix) return;
    // A path that would break the one-a-line list is left out.
    if (p.find('\n') != std::string_view::npos) return;
    text += p;
    text += '\n';
  });
  if (visited) out(text);
  return {};
}

}  // namespace

Outcome cmd_completion(const Flags& flags) {
  if (const auto prefix = flags.value("notes")) return print_note_paths(*prefix);
  const std::string shell = flags.positional.empty() ? "" : flags.positional.front();
  if (shell == "bash") {
    out(bash_completion());
  } else if (shell == "zsh") {
    out(zsh_completion());
  } else if (shell == "fish") {
    out(fish_completion());
  } else {
    return fail("completion takes bash, zsh or fish, got " + util::quoted(shell) +
                    " \xE2\x80\x94 try `vorna quelm completion bash`",
                2);
  }
  return {};
}

}  // namespace cli
