/*
 * Rewrites a message for an agent by replacing each known command-line remedy phrase with wording
 * in terms of tools and arguments, leaving the rest as given. kRemedies is walked in order, and
 * every occurrence of one entry is replaced before the next entry is searched. An entry that is
 * the tail of a longer one, such as the short parenthesised list remedy inside the is-not-a-note
 * phrase, must therefore come after it.
 */
#include "mcp_server/agent_words.h"

#include <string_view>
#include <utility>

namespace mcp_server {

namespace {

// What the command line says, and what an agent is told in its place.
// Longer phrases come before the shorter ones they hold.
constexpr std::pair<std::string_view, std::string_view> kRemedies[] = {
    {": run `vorna quelm list` to see what exists, or `vorna quelm search <query>` to find it",
     ": call `list` to see what exists, or `search` with a query to find it"},
    {" does not exist: run `vorna quelm doctor` to see where it is expected, or `vorna quelm note` to "
     "scaffold it",
     " does not exist: call `doctor` to see where it is expected, or `note` to scaffold it"},
    {" is not a note: mv moves .md notes inside the folders (see `vorna quelm list`)",
     " is not a note: `move` moves .md notes inside the folders (`list` shows them)"},
    {" (see `vorna quelm list`)", " (`list` shows the notes)"},
    {" — run `vorna quelm audit --fix` to rename it, then edit it",
     " — no tool renames it: the vault's owner has the audit rename it first"},
    {" — fix the cause, then run `vorna quelm reindex`",
     " — fix the cause; until the vault's owner reindexes, `search` and `links` may not show the move"},
    {") — run `vorna quelm reindex --all`",
     ") — `search` may miss it until the vault's owner rebuilds the index"},
    {" — run `vorna quelm reindex --all` to rebuild it",
     " — no tool rebuilds it: the vault's owner rebuilds the index"},
    {"empty body — pipe markdown on stdin or pass --file <path>",
     "empty body — give argument `body` some Markdown"},
    {"--tag needs a tag, got ", "a tag filter (argument `tag` or `tags`) needs a tag, got "},
};

}  // namespace

std::string for_agent(std::string message) {
  for (const auto& [said, meant] : kRemedies) {
    // The search resumes at at + meant.size(), just past the inserted wording, so wording that
    // itself holds the phrase is not rewritten again; a message with no match comes back
    // unchanged.
    for (auto at = message.find(said); at != std::string::npos; at = message.find(said, at + meant.size())) {
      message.replace(at, said.size(), meant);
    }
  }
  return message;
}

}  // namespace mcp_server
