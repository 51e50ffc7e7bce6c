#include "cli/app.h"

#include <algorithm>
#include <array>

#include "cli/io.h"
#include "cli/verbs.h"
#include "util/quote.h"

namespace cli {

const std::string_view kDescription =
    "quelm — Second Brain vault: note (capture), clip (URL -> note), search/read/list, reindex, "
    "path, doctor, graph (your estate map; --scan = machine layer); app-less, writes "
    "~/.vorna/vault directly";

const std::string_view kHelpText =
    "vorna-quelm — Second Brain vault module for vorna\n"
    "\n"
    "usage:\n"
    "  vorna-quelm note <title> [--file F|-] [--folder F] [--tags a,b] [--url U] [--overwrite PATH]\n"
    "                           [--dry-run] [--json]\n"
    "                                          capture markdown (stdin by default) as a note;\n"
    "                                          --dry-run prints the composed note instead of writing it\n"
    "  vorna-quelm clip <url> [--write] [--folder F] [--tags a,b] [--json|--markdown]\n"
    "                                          fetch + extract a page; --write files it as a note\n"
    "  vorna-quelm extract --html-file F --url U [--json|--markdown]\n"
    "                                          parse ALREADY-CAPTURED html; never fetches, never writes\n"
    "  vorna-quelm search <query> [-n N] [--json]        full-text search; one hit per line: "
    "path<TAB>title<TAB>snippet\n"
    "  vorna-quelm read <path> [--json]                  print a note by vault-relative path\n"
    "  vorna-quelm list [--folder F] [-n N] [--json]     most recently modified notes\n"
    "  vorna-quelm reindex [--all] [--json]              re-derive the index from the files\n"
    "  vorna-quelm path [--index]                        print the vault root (or the index path)\n"
    "  vorna-quelm doctor [--json]                       where everything is, and whether it agrees\n"
    "  vorna-quelm graph [--json]                        YOUR estate map — the curated vault note\n"
    "                                          concept/estate-map.md (## group / - member / ## links /\n"
    "                                          - A -> B : label); missing note = empty map, not an error\n"
    "  vorna-quelm graph --scan [--root DIR]... [--json] the machine layer: programs across the work\n"
    "                                          trees, wired by manifest-declared dependencies; declared\n"
    "                                          fleet projects carry their domain as grouping\n"
    "\n"
    "folders: inbox, raw, summary, concept, entity, doctrine   (default: raw)\n"
    "\n"
    "env:\n"
    "  VORNA_VAULT         vault root, verbatim        (else $VORNA_HOME/vault, else ~/.vorna/vault)\n"
    "  VORNA_VAULT_INDEX   derived index, verbatim     (else ~/.claude/zumaro-cache/vault-index.db)\n"
    "\n"
    "notes:\n"
    "  the markdown files ARE the database; the index is a cache `reindex --all` rebuilds.\n"
    "  secrets (api keys, tokens, private keys) are replaced with <<SECRET:NAME#fp>> before\n"
    "  anything is written. this cannot be turned off.\n";

namespace {

using Handler = Outcome (*)(const Args&);

struct Verb {
  std::string_view name;
  Handler handler;
};

constexpr std::array<Verb, 10> kVerbs{{
    {"note", cmd_note},
    {"clip", cmd_clip},
    {"read", cmd_read},
    {"list", cmd_list},
    {"path", cmd_path},
    {"graph", cmd_graph},
    {"search", cmd_search},
    {"doctor", cmd_doctor},
    {"extract", cmd_extract},
    {"reindex", cmd_reindex},
}};

bool any_is(const Args& args, std::string_view word) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == word; });
}

}  // namespace

Outcome not_available(const char* verb) {
  return fail(std::string("the ") + verb + " verb is not available yet in this build", 1);
}

int run(const Args& args) {
  if (args.empty()) {
    // The help text already ends with its line feed.
    err(kHelpText);
    return 2;
  }
  if (any_is(args, "--describe")) {
    std::string line(kDescription);
    line += '\n';
    out(line);
    return 0;
  }
  if (any_is(args, "--help") || any_is(args, "-h")) {
    err(kHelpText);
    return 0;
  }
  const std::string& verb = args.front();
  const Args rest(args.begin() + 1, args.end());
  Outcome result =
      fail("unknown verb " + util::quoted(verb) +
               " — try `vorna quelm note`, `vorna quelm search`, or `vorna quelm --help` for the full list",
           2);
  for (const auto& v : kVerbs) {
    if (v.name == verb) {
      result = v.handler(rest);
      break;
    }
  }
  std::fflush(stdout);
  if (result) return 0;
  warn(result.error().message);
  return result.error().code;
}

bool is_quelm_clip_name(std::string_view program_name) {
  const auto slash = program_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? program_name : program_name.substr(slash + 1);
  return base == "quelm-clip";
}

}  // namespace cli
