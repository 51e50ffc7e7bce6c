/*
 * Builds the bash, zsh and fish completion scripts as text, taking verb names, per-verb options
 * and summaries from verb_table and program_options, so a verb added there shows up in all three.
 * Values for --folder, --format and --links come from fixed word lists here, and file options
 * complete from disk. Note paths are fetched when the shell completes, by running `vorna-quelm
 * completion --notes` with the typed word. Verbs with note_paths set complete bare words as note
 * paths.
 */
#include "cli/completion.h"

#include <string>

#include "cli/verb_table.h"

namespace cli {

namespace {

// These space-separated lists are spliced unquoted into compgen -W, compadd and fish -a, so each
// word must stay one shell word.
constexpr std::string_view kFolders = "inbox raw summary concept entity doctrine";
constexpr std::string_view kFormats = "dot mermaid svg html";
constexpr std::string_view kLinkDialects = "obsidian dendron markdown";

// Options whose value is a file or directory on disk.
bool takes_file(std::string_view option) {
  // These names must match the --file|--html-file|--root case written by hand into the bash and
  // zsh scripts; only the fish script calls this function.
  return option == "file" || option == "html-file" || option == "root";
}

// Options whose value is a note path.
bool takes_note(std::string_view option) { return option == "overwrite" || option == "around"; }

// fish's note paths for the token typed, its quoting undone.
constexpr std::string_view kFishNotes =
    "'(vorna-quelm completion --notes (commandline -ct | string unescape) 2>/dev/null)'";

// The single-letter option n gets one dash; every other name gets two.
std::string flag(std::string_view name) { return name == "n" ? "-n" : "--" + std::string(name); }

// Value options come first, then switches, joined by single spaces; a verb with neither gives an
// empty string.
std::string options_of(const Verb& verb) {
  std::string words;
  for (auto v : verb.values) words += (words.empty() ? "" : " ") + flag(v);
  for (auto s : verb.switches) words += (words.empty() ? "" : " ") + flag(s);
  return words;
}

std::string verb_names() {
  std::string words;
  for (const Verb& v : verb_table()) words += (words.empty() ? "" : " ") + std::string(v.name);
  return words;
}

// The program's own options: what the first word may be besides a verb.
std::string program_option_names() {
  // --help and --describe are fixed here. The other names come from program_options and are used
  // as they stand, dashes included, which the fish script strips with substr(2).
  std::string words = "--help --describe";
  for (const ProgramOption& o : program_options()) words += " " + std::string(o.name);
  return words;
}

// Names of verbs with note_paths set, joined by the separator; with '|' they form one case pattern
// such as a|b.
std::string note_verbs(std::string_view separator) {
  std::string words;
  for (const Verb& v : verb_table()) {
    if (v.note_paths) words += (words.empty() ? "" : std::string(separator)) + std::string(v.name);
  }
  return words;
}

}  // namespace

std::string bash_completion() {
  std::string s =
      "# bash completion for vorna-quelm; made by `vorna-quelm completion bash`\n"
      "# The note paths starting with the word typed (its quotes and backslashes\n"
      "# undone), each quoted for the line: escaped, or as it is inside an open quote.\n"
      "_vorna_quelm_notes() {\n"
      "  local word=\"\" quote=\"\" c i p q\n"
      "  case \"$cur\" in\n"
      "    \\\"*|\\'*) quote=\"${cur:0:1}\"; word=\"${cur:1}\"; word=\"${word%\"$quote\"}\" ;;\n"
      "    *) for ((i = 0; i < ${#cur}; i++)); do\n"
      "         c=\"${cur:i:1}\"\n"
      "         if [[ $c == \"\\\\\" ]]; then i=$((i + 1)); c=\"${cur:i:1}\"; fi\n"
      "         word+=\"$c\"\n"
      "       done ;;\n"
      "  esac\n"
      "  COMPREPLY=()\n"
      "  while IFS= read -r p; do\n"
      "    if [[ -n $quote ]]; then q=\"$p\"; else printf -v q '%q' \"$p\"; fi\n"
      "    COMPREPLY+=(\"$q\")\n"
      "  done < <(vorna-quelm completion --notes \"$word\" 2>/dev/null)\n"
      "}\n"
      "_vorna_quelm() {\n"
      "  local cur prev verb opts\n"
      "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "  prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "  verb=\"${COMP_WORDS[1]}\"\n"
      "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W \"" +
      verb_names() + " " + program_option_names() +
      "\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case \"$prev\" in\n"
      "    --folder) COMPREPLY=($(compgen -W \"" +
      std::string(kFolders) +
      "\" -- \"$cur\")); return ;;\n"
      "    --format) COMPREPLY=($(compgen -W \"" +
      std::string(kFormats) +
      "\" -- \"$cur\")); return ;;\n"
      "    --links) COMPREPLY=($(compgen -W \"" +
      std::string(kLinkDialects) +
      "\" -- \"$cur\")); return ;;\n"
      "    --file|--html-file|--root) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
      "    --overwrite|--around) _vorna_quelm_notes; return ;;\n"
      "  esac\n"
      "  case \"$verb\" in\n";
  // One case arm per verb lists its options; the list is used only when the current word starts
  // with a dash, and any other verb gets none.
  for (const Verb& v : verb_table()) {
    s += "    " + std::string(v.name) + ") opts=\"" + options_of(v) + "\" ;;\n";
  }
  s += "    *) opts=\"\" ;;\n"
       "  esac\n"
       "  if [[ \"$cur\" == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
       "    return\n"
       "  fi\n"
       "  case \"$verb\" in\n";
  // With no note-path verb the arm is left out, since an empty pattern cannot stand before ')'.
  const std::string notes = note_verbs("|");
  if (!notes.empty()) {
    s += "    " + notes + ") _vorna_quelm_notes ;;\n";
  }
  // import completes directories; completion completes the three shell names.
  s += "    import) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
       "    completion) COMPREPLY=($(compgen -W \"bash zsh fish\" -- \"$cur\")) ;;\n"
       "  esac\n"
       "}\n"
       "complete -F _vorna_quelm vorna-quelm\n";
  return s;
}

std::string zsh_completion() {
  // ${(Q)...} undoes the current word's quoting before the word reaches --notes, and ${(f)...}
  // splits the command's output into one candidate per line.
  std::string s =
      "#compdef vorna-quelm\n"
      "# zsh completion for vorna-quelm; made by `vorna-quelm completion zsh`\n"
      "_vorna_quelm() {\n"
      "  local verb=${words[2]} prev=${words[CURRENT-1]} cur=${(Q)words[CURRENT]}\n"
      "  if (( CURRENT == 2 )); then\n"
      "    local -a verbs\n"
      "    verbs=(\n";
  for (const Verb& v : verb_table()) {
    std::string summary(v.summary);
    std::string escaped;
    // Each summary is escaped for a single-quoted zsh word and for _describe, which splits name
    // from description at a colon: it's: x becomes it'\''s\: x.
    for (char c : summary) {
      if (c == '\'') {
        escaped += "'\\''";
      } else if (c == ':') {
        escaped += "\\:";
      } else {
        escaped += c;
      }
    }
    s += "      '" + std::string(v.name) + ":" + escaped + "'\n";
  }
  // A dash at the verb position offers the program options instead of verbs.
  s += "    )\n"
       "    [[ $cur == -* ]] && { compadd -- " +
       program_option_names() +
       "; return; }\n"
       "    _describe 'verb' verbs\n"
       "    return\n"
       "  fi\n"
       "  case $prev in\n"
       "    --folder) compadd -- " +
       std::string(kFolders) +
       "; return ;;\n"
       "    --format) compadd -- " +
       std::string(kFormats) +
       "; return ;;\n"
       "    --links) compadd -- " +
       std::string(kLinkDialects) +
       "; return ;;\n"
       "    --file|--html-file|--root) _files; return ;;\n"
       "    --overwrite|--around) compadd -- ${(f)\"$(vorna-quelm completion --notes \"$cur\" "
       "2>/dev/null)\"}; return "
       ";;\n"
       "  esac\n"
       "  local -a opts\n"
       "  case $verb in\n";
  for (const Verb& v : verb_table()) {
    // Each arm sets opts as an array, so compadd gets one word per option.
    s += "    " + std::string(v.name) + ") opts=(" + options_of(v) + ") ;;\n";
  }
  s += "  esac\n"
       "  if [[ $cur == -* ]]; then\n"
       "    compadd -- $opts\n"
       "    return\n"
       "  fi\n"
       "  case $verb in\n";
  const std::string notes = note_verbs("|");
  if (!notes.empty()) {
    s +=
        "    " + notes + ") compadd -- ${(f)\"$(vorna-quelm completion --notes \"$cur\" 2>/dev/null)\"} ;;\n";
  }
  // _files -/ offers directories only.
  s += "    import) _files -/ ;;\n"
       "    completion) compadd -- bash zsh fish ;;\n"
       "  esac\n"
       "}\n"
       "compdef _vorna_quelm vorna-quelm\n";
  return s;
}

std::string fish_completion() {
  // complete -f turns off file completion for every position; -F on the file options turns it back
  // on for just those options.
  std::string s =
      "# fish completion for vorna-quelm; made by `vorna-quelm completion fish`\n"
      "complete -c vorna-quelm -f\n"
      "complete -c vorna-quelm -n __fish_use_subcommand -l help -s h -d 'the help text'\n"
      "complete -c vorna-quelm -n __fish_use_subcommand -l describe -d 'a one-line description'\n";
  for (const ProgramOption& o : program_options()) {
    // substr(2) removes the leading two dashes, because fish's -l adds them back.
    s += "complete -c vorna-quelm -n __fish_use_subcommand -l " + std::string(o.name.substr(2)) + " -d '" +
         std::string(o.summary) + "'\n";
  }
  for (const Verb& v : verb_table()) {
    std::string summary;
    // Inside fish single quotes only the quote itself needs escaping, written as \'.
    for (char c : v.summary) summary += c == '\'' ? std::string("\\'") : std::string(1, c);
    s += "complete -c vorna-quelm -n __fish_use_subcommand -a " + std::string(v.name) + " -d '" + summary +
         "'\n";
    // The __fish_seen_subcommand_from condition limits each option and note-path line to this
    // verb.
    const std::string cond = " -n '__fish_seen_subcommand_from " + std::string(v.name) + "'";
    for (auto o : v.values) {
      // n becomes the short option -s n and takes none of the value lists below.
      if (o == "n") {
        s += "complete -c vorna-quelm" + cond + " -s n -r\n";
        continue;
      }
      std::string line = "complete -c vorna-quelm" + cond + " -l " + std::string(o) + " -r";
      // One option can gain several additions: a word list, -F for files, or note paths through
      // kFishNotes, matching the bash and zsh cases; -r marks that it needs a value.
      if (o == "folder") line += " -a '" + std::string(kFolders) + "'";
      if (o == "format") line += " -a '" + std::string(kFormats) + "'";
      if (o == "links") line += " -a '" + std::string(kLinkDialects) + "'";
      if (takes_file(o)) line += " -F";
      if (takes_note(o)) line += " -a " + std::string(kFishNotes);
      s += line + "\n";
    }
    // Switches take no value, so their lines carry no -r.
    for (auto o : v.switches) s += "complete -c vorna-quelm" + cond + " -l " + std::string(o) + "\n";
    if (v.note_paths) {
      s += "complete -c vorna-quelm" + cond + " -a " + std::string(kFishNotes) + "\n";
    }
  }
  s += "complete -c vorna-quelm -n '__fish_seen_subcommand_from completion' -a 'bash zsh fish'\n";
  return s;
}

}  // namespace cli
