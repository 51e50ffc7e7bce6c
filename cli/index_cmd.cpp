// The verbs that read or rebuild the index: search, list, reindex.
#include <algorithm>
#include <exception>
#include <string>

#include "app/reindex.h"
#include "app/search.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/progress.h"
#include "cli/verbs.h"
#include "render/results.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace cli {

namespace {

// One line of compact JSON, or the fallback should serialisation fail.
void print_json(const util::Json& j, const char* fallback) {
  std::string line;
  try {
    line = util::dump(j);
  } catch (const std::exception&) {
    line = fallback;
  }
  out(line + "\n");
}

// The positional arguments joined with spaces. With the operators syntax,
// an argument holding white space and no double quote is a phrase: the
// shell has taken the quotes the user typed around it.
std::string join_positionals(const Flags& flags, bool operators) {
  std::string query;
  for (const auto& p : flags.positional) {
    if (!query.empty()) query += ' ';
    const bool phrase = operators && p.find('"') == std::string::npos &&
                        std::any_of(p.begin(), p.end(), [](char c) { return c == ' ' || c == '\t'; });
    query += phrase ? "\"" + p + "\"" : p;
  }
  return query;
}

}  // namespace

Outcome cmd_search(const Flags& flags, const app::Context& context) {
  if (flags.positional.empty()) {
    return fail("a query is required — try `vorna quelm search \"scaling laws\"`", 2);
  }
  const bool operators = flags.has("syntax");
  const std::string query = join_positionals(flags, operators);
  const app::SearchRequest request{
      .query = query,
      .syntax = operators ? store::QuerySyntax::operators : store::QuerySyntax::words,
      .folder = flags.value("folder"),
      .tags = flags.all_values("tag"),
      .limit = flags.value("n")};
  auto hits = app::search(context, request);
  if (!hits) return std::unexpected(hits.error());

  if (flags.json()) {
    print_json(render::hits_json(*hits), "[]");
    return {};
  }
  if (hits->empty()) {
    err("no hits for " + util::quoted(query) +
        " — if the vault has notes but search does not see them, run `vorna quelm reindex --all`\n");
    // A hint only: a failure to find suggestions is not reported.
    if (auto near = app::nearest_words(context, request)) {
      for (const auto& s : *near) {
        std::string words;
        for (const auto& w : s.words) words += (words.empty() ? "" : ", ") + field(w);
        warn("nearest indexed words to " + util::quoted(s.term) + ": " + words);
      }
    }
    return {};
  }
  // Fields come from note files and clipped pages: their control
  // characters are escaped, so a line feed or tab in a name cannot forge
  // lines or columns and no escape sequence reaches the terminal.
  std::string text;
  for (const auto& h : *hits) {
    std::string snippet = h.snippet;
    for (char& c : snippet) {
      if (c == '\n') c = ' ';
    }
    text += field(h.path) + "\t" + field(h.title) + "\t" + field(snippet) + "\n";
  }
  out(text);
  return {};
}

Outcome cmd_list(const Flags& flags, const app::Context& context) {
  auto notes = app::list(
      context, {.folder = flags.value("folder"), .tags = flags.all_values("tag"), .limit = flags.value("n")});
  if (!notes) return std::unexpected(notes.error());

  if (flags.json()) {
    print_json(render::notes_json(*notes), "[]");
    return {};
  }
  // One redaction for the whole listing, which may be long.
  std::vector<std::string_view> shown;
  shown.reserve(notes->size() * 3);
  for (const auto& n : *notes) shown.insert(shown.end(), {n.path, n.folder, n.title});
  const std::vector<std::string> f = fields(shown);
  std::string text;
  for (std::size_t i = 0; i + 2 < f.size(); i += 3) text += f[i] + "\t" + f[i + 1] + "\t" + f[i + 2] + "\n";
  out(text);
  return {};
}

Outcome cmd_reindex(const Flags& flags, const app::Context& context) {
  // A progress line on a terminal's standard error; nothing anywhere else.
  Progress progress("notes", 0);
  auto report = app::reindex(
      context, {.incremental = !flags.has("all")},
      {.warn = [](const std::string& w) { warn(w); }, .progress = phase_updates(progress, "notes")});
  progress.finish();
  if (!report) return std::unexpected(report.error());

  if (flags.json()) {
    util::Json j = util::Json::object();
    j["scanned"] = report->scanned;
    j["indexed"] = report->indexed;
    j["unchanged"] = report->unchanged;
    j["pruned"] = report->pruned;
    print_json(j, "{}");
    return {};
  }
  out("scanned " + std::to_string(report->scanned) + " · indexed " + std::to_string(report->indexed) +
      " · unchanged " + std::to_string(report->unchanged) + " · pruned " + std::to_string(report->pruned) +
      "\n");
  return {};
}

}  // namespace cli
