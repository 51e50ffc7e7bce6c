// The flag grammar on arbitrary argument lists: the input is split at NUL
// bytes into arguments (a real argument never holds a NUL). The first byte
// picks the verb of the verb table whose value-taking options apply (or
// none at all).
#include <algorithm>

#include "cli/flags.h"
#include "cli/verb_table.h"
#include "fuzz/check.h"

namespace {

cli::Args split_args(std::string_view text) {
  cli::Args args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = text.find('\0', start);
    args.emplace_back(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const cli::Args args = split_args(fuzz_text(data + 1, size - 1));
  const auto verbs = cli::verb_table();
  const std::size_t pick = data[0] % (verbs.size() + 1);
  const std::vector<std::string_view> none;
  const std::vector<std::string_view>& value_names = pick < verbs.size() ? verbs[pick].values : none;
  const auto parsed = cli::Flags::parse(args, value_names);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().code == 2);
    return 0;
  }
  const cli::Flags& f = *parsed;
  // Every argument lands somewhere: one each for a positional or switch,
  // two for a value option.
  FUZZ_CHECK(f.positional.size() + f.switches.size() + 2 * f.values.size() == args.size());
  // Only the verb's own value options (and -n) take a value.
  for (const auto& kv : f.values) {
    FUZZ_CHECK(kv.first == "n" ||
               std::find(value_names.begin(), value_names.end(), kv.first) != value_names.end());
  }

  const auto n = f.limit(10);
  if (n) {
    FUZZ_CHECK(*n >= 1);
  } else {
    FUZZ_CHECK(n.error().code == 2);
  }
  for (const std::string& tag : f.tags()) FUZZ_CHECK(!tag.empty());
  (void)f.value("folder");
  (void)f.all_values("tags");
  (void)f.json();
  return 0;
}
