/*
 * Refuses unknown switches that look like mistyped options of the verb. The verb's value options,
 * except "n", and its switches form the known list. Each unknown switch is first checked for a
 * known option joined to a value with "=", then compared by edit distance against every known
 * name; the first match fails with code 2, and names matching nothing pass.
 */
#include "cli/option_check.h"

#include <algorithm>
#include <vector>

#include "util/quote.h"
#include "util/unicode.h"

namespace cli {

namespace {

// Edit distance counting insertions, deletions, substitutions and swaps of
// neighbouring characters.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; the extra
  // step lets a swap of neighbours cost 1, so "jsno" to "json" is one edit.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A typo: one edit for names of up to four characters, two for longer ones.
bool near_miss(std::string_view given, std::string_view known) {
  // An empty stem, as from a bare "--", never matches; otherwise it would be within one edit of
  // short names.
  if (given.empty()) return false;
  const std::string g = util::ascii_lower(given);
  // The limit follows the longer name: "tag" against "tags" allows 1 edit, "fodler" against
  // "folder" allows 2; only the given name is lowercased, so --JSON matches json with no edits.
  const std::size_t limit = std::max(g.size(), known.size()) <= 4 ? 1 : 2;
  return edit_distance(g, known) <= limit;
}

// The option as typed, in quoted form when it holds characters that need it.
std::string shown(std::string_view name) {
  const std::string option = "--" + std::string(name);
  const std::string q = util::quoted(option);
  return q == "\"" + option + "\"" ? option : q;
}

}  // namespace

std::expected<void, Fail> check_options(const Flags& flags, const Verb& verb) {
  std::vector<std::string_view> known;
  for (const auto n : verb.values) {
    // "n" is left out, so it is never a near-miss target and "--n=..." is not read as a joined
    // value.
    if (n != "n") known.push_back(n);
  }
  known.insert(known.end(), verb.switches.begin(), verb.switches.end());
  auto is_value = [&](std::string_view n) {
    return n != "n" && std::find(verb.values.begin(), verb.values.end(), n) != verb.values.end();
  };
  for (const std::string& name : flags.switches) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
      const std::string_view base = std::string_view(name).substr(0, eq);
      if (is_value(base)) {
        return fail("unknown option " + shown(name) + " — write `--" + std::string(base) + " " +
                        util::to_valid_utf8(name.substr(eq + 1)) + "`",
                    2);
      }
      if (std::find(known.begin(), known.end(), base) != known.end()) {
        return fail("unknown option " + shown(name) + " — --" + std::string(base) + " takes no value", 2);
      }
    }
    // With no "=", eq is npos and the stem is the whole name; for "--tag=a" the stem "tag" is
    // unknown as a base but lies one edit from "tags".
    const std::string_view stem = std::string_view(name).substr(0, eq);
    for (const auto k : known) {
      if (near_miss(stem, k))
        return fail("unknown option " + shown(name) + " — did you mean --" + std::string(k) + "?", 2);
    }
  }
  return {};
}

}  // namespace cli
