// import: bring another tool's tree of Markdown notes into the vault.
#include <string>

#include "app/import.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/progress.h"
#include "cli/verbs.h"
#include "notefile/location.h"
#include "secrets/redact.h"
#include "store/index.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/quote.h"
#include "vault/import.h"
#include "vault/writer.h"

namespace cli {

namespace {

using Item = vault::ImportReport::Item;

// The report written out a piece at a time, each piece redacted (nothing
// from the source reaches the output unredacted), so that a report of many
// notes and links is never held whole, nor twice. Pieces end between two
// items, where no secret can run on.
class ReportWriter {
 public:
  // add only buffers; nothing is written until item_done or flush.
  void add(std::string_view text) { pending_ += text; }
  // Ends an item: the pending text is written once it is large.
  void item_done() {
    // Once 1 MiB (1 << 20 bytes) is pending, the buffer is redacted and written; a smaller buffer
    // keeps growing.
    if (pending_.size() >= kPiece) flush();
  }
  void flush() {
    // One redact call covers the whole pending piece.
    if (!pending_.empty()) out(redactor_.redact(pending_).text);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  const secrets::SecretRedactor redactor_{};
  std::string pending_;
};

// Sums the per-rule counts of redacted secrets; an empty map gives 0.
std::uint64_t secret_total(const vault::ImportReport& r) {
  std::uint64_t n = 0;
  for (const auto& [rule, count] : r.secrets) n += count;
  return n;
}

// One member of the JSON object as util::dump writes it, its value given
// as JSON text.
void json_member(ReportWriter& w, bool first, const char* key, std::string_view value) {
  // Only the first member leaves out the leading comma.
  w.add(first ? "\"" : ",\"");
  w.add(key);
  w.add("\":");
  w.add(value);
}

void json_items(ReportWriter& w, const char* key, const std::vector<Item>& items, bool with_path,
                bool with_reason, const char* path_key = "path") {
  // Item arrays are never the first member, so their key always gets a leading comma; the "[" is
  // written as the member's value text.
  json_member(w, false, key, "[");
  for (std::size_t k = 0; k < items.size(); ++k) {
    util::Json j = util::Json::object();
    j["source"] = items[k].source;
    // with_path and with_reason pick the item fields each array carries; path_key renames the path
    // field, as links_dangling does with "link".
    if (with_path) j[path_key] = items[k].path;
    if (with_reason) j["reason"] = items[k].reason;
    if (k > 0) w.add(",");
    w.add(util::dump(j));
    // Calling item_done after each element lets the writer flush only between whole items.
    w.item_done();
  }
  w.add("]");
}

void report_json(ReportWriter& w, const vault::ImportReport& r, const std::string& source,
                 notefile::Folder folder, bool dry_run) {
  // Dumping a JSON string value gives its quoted, escaped text.
  const auto text = [](const std::string& s) { return util::dump(util::Json(s)); };
  // The object is written member by member in this fixed order rather than built whole.
  w.add("{");
  json_member(w, true, "source", text(source));
  json_member(w, false, "folder", text(std::string(notefile::type_word(folder))));
  json_member(w, false, "dialect", text(r.dialect));
  json_member(w, false, "dialect_from", text(r.dialect_from));
  json_member(w, false, "dry_run", dry_run ? "true" : "false");
  json_items(w, "imported", r.imported, true, false);
  json_items(w, "updated", r.updated, true, false);
  json_items(w, "unchanged", r.unchanged, true, false);
  json_items(w, "changed", r.changed, true, false);
  json_items(w, "skipped", r.skipped, false, true);
  json_items(w, "renamed", r.renamed, true, true);
  json_items(w, "failed", r.failed, true, true);
  util::Json secrets = util::Json::object();
  // The per-rule secret counts go out as one nested object.
  for (const auto& [rule, count] : r.secrets) secrets[rule] = count;
  json_member(w, false, "secrets", util::dump(secrets));
  json_member(w, false, "links_rewritten", std::to_string(r.links_rewritten));
  json_items(w, "links_dangling", r.dangling, true, true, "link");
  json_member(w, false, "attachments_copied", std::to_string(r.attachments_copied));
  json_items(w, "attachments_skipped", r.attachments_skipped, false, true);
  json_items(w, "conflicts", r.conflicts, true, true);
  // reindex is JSON null when no reindex ran.
  util::Json x = nullptr;
  if (r.reindexed) {
    x = util::Json::object();
    x["scanned"] = r.reindexed->scanned;
    x["indexed"] = r.reindexed->indexed;
    x["unchanged"] = r.reindexed->unchanged;
    x["pruned"] = r.reindexed->pruned;
  }
  json_member(w, false, "reindex", util::dump(x));
  // The trailing line feed ends the single JSON document.
  w.add("}\n");
}

// Writes one tab-separated line per item: kind, path, source, and the reason only when it is
// non-empty.
void add_lines(ReportWriter& w, const char* kind, const std::vector<Item>& items) {
  for (const auto& i : items) {
    w.add(kind);
    w.add("\t" + field(i.path) + '\t' + field(i.source));
    if (!i.reason.empty()) w.add("\t" + field(i.reason));
    w.add("\n");
    w.item_done();
  }
}

void report_text(ReportWriter& w, const vault::ImportReport& r, bool dry_run) {
  add_lines(w, "imported", r.imported);
  add_lines(w, "updated", r.updated);
  add_lines(w, "unchanged", r.unchanged);
  add_lines(w, "changed", r.changed);
  add_lines(w, "conflict", r.conflicts);
  add_lines(w, "renamed", r.renamed);
  add_lines(w, "skipped", r.skipped);
  add_lines(w, "failed", r.failed);
  // Dangling links put the source before the path, unlike the other lines.
  for (const auto& d : r.dangling) {
    w.add("dangling\t" + field(d.source) + '\t' + field(d.path) + '\t' + field(d.reason) + '\n');
    w.item_done();
  }
  for (const auto& a : r.attachments_skipped) {
    w.add("attachment-skipped\t" + field(a.path) + '\t' + field(a.source) + '\t' + field(a.reason) + '\n');
    w.item_done();
  }
  // The summary is built whole and added last; it reaches the output only through the final flush.
  std::string text;
  for (const auto& [rule, count] : r.secrets)
    text += "redacted\t" + rule + '\t' + std::to_string(count) + '\n';
  text += dry_run ? "dry run · " : "";
  // Example: dialect X with dialect_from Y gives "links X (Y)"; an empty dialect_from drops the
  // parentheses.
  text += "links " + r.dialect + (r.dialect_from.empty() ? "" : " (" + r.dialect_from + ")");
  text += " · imported " + std::to_string(r.imported.size()) + " · updated " +
          std::to_string(r.updated.size()) + " · unchanged " + std::to_string(r.unchanged.size()) +
          " · changed " + std::to_string(r.changed.size()) + " · renamed " +
          std::to_string(r.renamed.size()) + " · skipped " + std::to_string(r.skipped.size()) + " · failed " +
          std::to_string(r.failed.size()) + " · secrets redacted " + std::to_string(secret_total(r)) +
          " · links rewritten " + std::to_string(r.links_rewritten) + " · links dangling " +
          std::to_string(r.dangling.size()) + " · attachments " + std::to_string(r.attachments_copied);
  // The conflicts count is shown only when there are conflicts.
  if (!r.conflicts.empty()) text += " · conflicts " + std::to_string(r.conflicts.size());
  text += "\n";
  w.add(text);
}

}  // namespace

Outcome cmd_import(const Flags& flags, const app::Context& context) {
  // A missing or extra source is a usage failure with exit status 2.
  if (flags.positional.empty()) {
    return fail("a source directory is required — try `vorna quelm import ~/notes --dry-run`", 2);
  }
  if (flags.positional.size() > 1) {
    return fail("import takes one source directory, got " + std::to_string(flags.positional.size()) +
                    " — quote a path that holds spaces",
                2);
  }
  const std::string source = flags.positional.front();
  // A progress line on a terminal's standard error; nothing anywhere else.
  Progress progress("notes", 0);
  // phase_updates ties the import's progress notices to this Progress.
  const app::Notices notices{.warn = [](const std::string& w) { warn(w); },
                             .progress = phase_updates(progress, "notes")};
  auto imported = app::import_notes(context,
                                    {.source = source,
                                     .folder = flags.value("folder"),
                                     .links = flags.value("links"),
                                     .dry_run = flags.has("dry-run"),
                                     .update = flags.has("update")},
                                    notices);
  // finish runs before the error check, so the progress line is closed on failure too.
  progress.finish();
  if (!imported) return std::unexpected(imported.error());
  const vault::ImportReport* report = &imported->report;
  // dry_run is read again for the report; the same switch was passed to import_notes.
  const bool dry_run = flags.has("dry-run");

  ReportWriter writer;
  if (flags.json()) {
    // The JSON report shows the source as util::display_path gives it.
    report_json(writer, *report, util::display_path(source), imported->folder, dry_run);
  } else {
    report_text(writer, *report, dry_run);
  }
  // This flush writes whatever item_done left pending, including the summary or the closing brace.
  writer.flush();
  // Failed notes turn the run into exit status 1, but only after the full report has been printed.
  if (!report->failed.empty()) {
    return fail(std::to_string(report->failed.size()) +
                    " note(s) could not be written and are not in the vault — see the failed lines",
                1);
  }
  return {};
}

}  // namespace cli
