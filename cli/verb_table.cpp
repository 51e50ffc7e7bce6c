/*
 * Holds the program's verbs as one static table and derives lookup and help text from it. Each row
 * pairs a verb's name, options, usage and summary with its handler. rows() builds the table once,
 * and verb_table, find_verb, verb_help and help_text all read that same vector. The full help text
 * has a fixed first section built from the rows' own help lines, then the shared tail, then a
 * "more verbs" section that more_line lays out from usage and summary, then the program's own
 * options.
 */
#include "cli/verb_table.h"

#include <algorithm>

#include "cli/verbs.h"

namespace cli {

namespace {

// Opens the full help text, and the fixed verb lines are appended straight after it, so it ends at
// "usage:" and a single line feed.
constexpr std::string_view kHelpHead =
    "vorna-quelm — Second Brain vault module for vorna\n"
    "\n"
    "usage:\n";

// Sits between the fixed verb lines and the later sections. It starts with a blank line and ends
// with a line feed, so each section header appended after it brings its own blank line.
constexpr std::string_view kHelpTail =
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

// Where a verb's summary starts in a help line, and the indent of a summary
// that does not fit beside its usage.
constexpr std::size_t kSummaryColumn = 52;
// 52 is the column where the fixed help lines of search, read, path and graph put their summaries,
// so the later sections line up with the first; a summary that cannot fit starts 42 spaces in on
// its own line.
constexpr std::size_t kWrappedIndent = 42;

// The table is built on the first call as a function-local static and lives to the end of the
// program, so the spans and pointers handed out below stay valid. Row order is the order in which
// verbs appear in the help text.
const std::vector<Verb>& rows() {
  // A row with an empty help goes to the later section as one line. A row with fixed help uses
  // added only for options added since then. note_paths is set on read, links, mv, edit and rm.
  static const std::vector<Verb> table{
      {.name = "note",
       .values = {"file", "folder", "tags", "url", "overwrite", "template"},
       .switches = {"dry-run", "json"},
       .usage = "note <title> [--file F|-] [--folder F] [--tags a,b] [--url U] [--overwrite PATH] "
                "[--template NAME] [--dry-run] [--json]",
       .summary = "capture markdown (stdin by default) as a note",
       .help = "  vorna-quelm note <title> [--file F|-] [--folder F] [--tags a,b] [--url U] [--overwrite "
               "PATH]\n"
               "                           [--dry-run] [--json]\n"
               "                                          capture markdown (stdin by default) as a note;\n"
               "                                          --dry-run prints the composed note instead of "
               "writing it\n",
       .handler = cmd_note,
       .added = "--template NAME starts the body from Tools/templates/NAME.md"},
      {.name = "clip",
       .values = {"folder", "tags", "html-file", "url"},
       .switches = {"write", "json", "markdown", "skip-existing"},
       .usage = "clip <url> [--write [--skip-existing]] [--folder F] [--tags a,b] [--json|--markdown] "
                "[--html-file F] "
                "[--url U]",
       .summary = "fetch + extract a page; --write files it as a note",
       .help = "  vorna-quelm clip <url> [--write] [--folder F] [--tags a,b] [--json|--markdown]\n"
               "                                          fetch + extract a page; --write files it as a "
               "note\n",
       .handler = cmd_clip,
       .added = "--skip-existing writes nothing when a note already holds the page's address"},
      {.name = "extract",
       .values = {"html-file", "url"},
       .switches = {"json", "markdown"},
       .usage = "extract --html-file F --url U [--json|--markdown]",
       .summary = "parse ALREADY-CAPTURED html; never fetches, never writes",
       .help = "  vorna-quelm extract --html-file F --url U [--json|--markdown]\n"
               "                                          parse ALREADY-CAPTURED html; never fetches, never "
               "writes\n",
       .handler = cmd_extract},
      {.name = "search",
       .values = {"n", "folder", "tag"},
       .switches = {"json", "syntax"},
       .usage = "search <query> [--syntax] [--folder F] [--tag T]... [-n N] [--json]",
       .summary = "full-text search; one hit per line: path<TAB>title<TAB>snippet",
       .help = "  vorna-quelm search <query> [-n N] [--json]        full-text search; one hit per line: "
               "path<TAB>title<TAB>snippet\n",
       .handler = cmd_search,
       .added = "--folder and --tag narrow the hits; every --tag must be on the note; --syntax reads "
                "\"phrases\", -word, NOT word and a OR b"},
      {.name = "read",
       .values = {},
       .switches = {"json"},
       .usage = "read <path> [--json]",
       .summary = "print a note by vault-relative path",
       .help = "  vorna-quelm read <path> [--json]                  print a note by vault-relative path\n",
       .handler = cmd_read,
       .note_paths = true},
      {.name = "list",
       .values = {"folder", "n", "tag"},
       .switches = {"json"},
       .usage = "list [--folder F] [--tag T]... [-n N] [--json]",
       .summary = "most recently modified notes",
       .help = "  vorna-quelm list [--folder F] [-n N] [--json]     most recently modified notes\n",
       .handler = cmd_list,
       .added = "only notes carrying every --tag (header or #tag in the body; project finds project/alpha)"},
      {.name = "reindex",
       .values = {},
       .switches = {"all", "json"},
       .usage = "reindex [--all] [--json]",
       .summary = "re-derive the index from the files",
       .help = "  vorna-quelm reindex [--all] [--json]              re-derive the index from the files\n",
       .handler = cmd_reindex},
      {.name = "path",
       .values = {},
       .switches = {"index"},
       .usage = "path [--index]",
       .summary = "print the vault root (or the index path)",
       .help =
           "  vorna-quelm path [--index]                        print the vault root (or the index path)\n",
       .handler = cmd_path},
      {.name = "doctor",
       .values = {},
       .switches = {"json"},
       .usage = "doctor [--json]",
       .summary = "where everything is, and whether it agrees",
       .help =
           "  vorna-quelm doctor [--json]                       where everything is, and whether it agrees\n",
       .handler = cmd_doctor},
      {.name = "graph",
       .values = {"root", "format"},
       .switches = {"scan", "json"},
       .usage = "graph [--scan [--root DIR]...] [--json] [--format dot|mermaid|svg|html]",
       .summary = "your estate map; --scan draws the machine layer",
       .help =
           "  vorna-quelm graph [--json]                        YOUR estate map — the curated vault note\n"
           "                                          concept/estate-map.md (## group / - member / ## "
           "links /\n"
           "                                          - A -> B : label); missing note = empty map, not "
           "an error\n"
           "  vorna-quelm graph --scan [--root DIR]... [--json] the machine layer: programs across the "
           "work\n"
           "                                          trees, wired by manifest-declared dependencies; "
           "declared\n"
           "                                          fleet projects carry their domain as grouping\n",
       .handler = cmd_graph,
       .added = "draw either map (--format): Graphviz or Mermaid text, an SVG, or a page to look at"},
      {.name = "links",
       .values = {"folder", "format", "around", "depth"},
       .switches = {"json", "unresolved", "orphans", "graph"},
       .usage =
           "links <path> | --unresolved | --orphans | --graph [--format dot|mermaid|svg|html] [--folder F] "
           "[--around NOTE [--depth N]] [--json]",
       .summary = "a note's links out and backlinks; or every dangling link, notes with no links, or the "
                  "whole link graph drawn",
       .help = "",
       .handler = cmd_links,
       .note_paths = true},
      {.name = "tags",
       .values = {},
       .switches = {"json"},
       .usage = "tags [--json]",
       .summary = "every tag with its note count, most used first",
       .help = "",
       .handler = cmd_tags},
      {.name = "mv",
       .values = {},
       .switches = {"dry-run", "json"},
       .usage = "mv <path> <new-path> [--dry-run] [--json]",
       .summary = "move or rename a note; links to it are rewritten so they still lead there",
       .help = "",
       .handler = cmd_mv,
       .note_paths = true},
      {.name = "edit",
       .values = {},
       .switches = {},
       .usage = "edit <path>",
       .summary = "open a note in $VISUAL/$EDITOR (else vi); what is saved is redacted and re-indexed",
       .help = "",
       .handler = cmd_edit,
       .note_paths = true},
      {.name = "completion",
       .values = {"notes"},
       .switches = {},
       .usage = "completion bash|zsh|fish | --notes PREFIX",
       .summary = "a shell completion script; --notes lists the indexed note paths starting with PREFIX",
       .help = "",
       .handler = cmd_completion},
      {.name = "import",
       .values = {"folder", "links"},
       .switches = {"dry-run", "update", "json"},
       .usage =
           "import <dir> [--folder F] [--links obsidian|dendron|markdown] [--update] [--dry-run] [--json]",
       .summary = "bring another tool's Markdown notes into the vault; <dir> is only read",
       .help = "",
       .handler = cmd_import},
      {.name = "audit",
       .values = {},
       .switches = {"fix", "json"},
       .usage = "audit [--fix] [--json]",
       .summary = "secrets still in vault files (--fix redacts them), files the index leaves out",
       .help = "",
       .handler = cmd_audit},
      {.name = "daily",
       .values = {"date", "folder", "template", "file"},
       .switches = {"json"},
       .usage = "daily [--date YYYY-MM-DD] [--folder F] [--template NAME] [--file F|-] [--json]",
       .summary = "the day's note (in +Inbox unless --folder); input is appended under a time heading",
       .help = "",
       .handler = cmd_daily},
      {.name = "rm",
       .values = {},
       .switches = {"dry-run", "json"},
       .usage = "rm <path> [--dry-run] [--json]",
       .summary = "move a note to the vault's trash (.trash/) and list the notes whose links now dangle",
       .help = "",
       .handler = cmd_rm,
       .note_paths = true},
      {.name = "sync",
       .values = {"init"},
       .switches = {"dry-run", "json"},
       .usage = "sync [--init URL] [--dry-run] [--json]",
       .summary = "commit, pull, merge and push the vault through git; --init URL sets up the remote",
       .help = "",
       .handler = cmd_sync},
      {.name = "help",
       .values = {},
       .switches = {},
       .usage = "help [VERB]",
       .summary = "the help text, or one verb's usage and options",
       .help = "",
       .handler = cmd_help},
      {.name = "mcp",
       .values = {"root", "http"},
       .switches = {},
       .usage = "mcp [--root DIR]... [--http [ADDR:]PORT]",
       .summary = "serve the vault to MCP clients on stdin/stdout (Model Context Protocol)",
       .help = "",
       .handler = cmd_mcp},
      {.name = "lsp",
       .values = {},
       .switches = {},
       .usage = "lsp",
       .summary = "serve the vault to editors on stdin/stdout (Language Server Protocol)",
       .help = "",
       .handler = cmd_lsp},
  };
  return table;
}

// One line of the later section: the usage, the summary beside it or
// below it when the usage is too long.
std::string more_line(std::string_view usage, std::string_view summary) {
  // For example, usage "tags [--json]" makes a 27-character line, so 25 spaces bring the summary
  // to column 52. "mv <path> <new-path> [--dry-run] [--json]" makes 55 characters, too long, so
  // its summary goes on the next line after 42 spaces.
  std::string line = "  vorna-quelm ";
  line += usage;
  // The +1 keeps at least one space between usage and summary: a 51-character line gets one space,
  // while a 52-character line wraps.
  if (line.size() + 1 <= kSummaryColumn) {
    line.append(kSummaryColumn - line.size(), ' ');
  } else {
    line += '\n';
    line.append(kWrappedIndent, ' ');
  }
  line += summary;
  return line + '\n';
}

// The program's own options, listed in this order in the last section of the help text.
constexpr ProgramOption kProgramOptions[] = {
    {.name = "--version", .summary = "print the program name and version"},
};

}  // namespace

// The span views the static vector from rows(), so it stays valid for the life of the program.
std::span<const Verb> verb_table() { return rows(); }

std::span<const ProgramOption> program_options() { return kProgramOptions; }

// An exact, case-sensitive match on the name in which the first matching row wins. An unknown name
// gives null rather than failing, so callers must check it.
const Verb* find_verb(std::string_view name) {
  const auto& table = rows();
  const auto it = std::find_if(table.begin(), table.end(), [&](const Verb& v) { return v.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// A verb with fixed help lines gets them verbatim, plus one line pairing its usage with its added
// text if it has any. Any other verb gets one line built from its usage and summary.
std::string verb_help(const Verb& verb) {
  std::string text;
  if (!verb.help.empty()) {
    text += verb.help;
    if (!verb.added.empty()) text += more_line(verb.usage, verb.added);
  } else {
    text += more_line(verb.usage, verb.summary);
  }
  // Verbs with no options at all, such as edit, help and lsp, end here without an options heading.
  if (verb.values.empty() && verb.switches.empty()) return text;
  text += "options:\n";
  // Single-letter names take one dash and all others take two: "n" prints as -n, and "folder" as
  // --folder.
  const auto dashes = [](std::string_view name) {
    return std::string(name.size() == 1 ? "-" : "--") + std::string(name);
  };
  // Options that take a value come first, each followed by VALUE, then the switches, both in row
  // order.
  for (const auto name : verb.values) text += "  " + dashes(name) + " VALUE\n";
  for (const auto name : verb.switches) text += "  " + dashes(name) + "\n";
  return text;
}

std::string help_text() {
  std::string text(kHelpHead);
  std::string more;
  // One pass fills two parts in table order. Fixed help lines go straight into the first section,
  // while added lines and the one-line entries of the other verbs collect in more for the later
  // section.
  for (const Verb& verb : rows()) {
    if (!verb.help.empty()) {
      text += verb.help;
      if (!verb.added.empty()) more += more_line(verb.usage, verb.added);
      continue;
    }
    more += more_line(verb.usage, verb.summary);
  }
  text += kHelpTail;
  // The later section is left out when no verb contributes a line to it.
  if (!more.empty()) text += "\nmore verbs:\n" + more;
  // The program options section is always present and comes last.
  text += "\noptions:\n";
  // Each line from more_line ends in a line feed, so the whole text ends with exactly one.
  for (const ProgramOption& option : kProgramOptions) text += more_line(option.name, option.summary);
  return text;
}

}  // namespace cli
