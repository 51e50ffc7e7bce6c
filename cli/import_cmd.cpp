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

util::Json items_json(const std::vector<Item>& items, bool with_path, bool with_reason,
                      const char* path_key = "path") {
  util::Json arr = util::Json::array();
  for (const auto& i : items) {
    util::Json j = util::Json::object();
    j["source"] = i.source;
    if (with_path) j[path_key] = i.path;
    if (with_reason) j["reason"] = i.reason;
    arr.push_back(std::move(j));
  }
  return arr;
}

std::uint64_t secret_total(const vault::ImportReport& r) {
  std::uint64_t n = 0;
  for (const auto& [rule, count] : r.secrets) n += count;
  return n;
}

util::Json report_json(const vault::ImportReport& r, const std::string& source, notefile::Folder folder,
                       bool dry_run) {
  util::Json j = util::Json::object();
  j["source"] = source;
  j["folder"] = std::string(notefile::type_word(folder));
  j["dialect"] = r.dialect;
  j["dialect_from"] = r.dialect_from;
  j["dry_run"] = dry_run;
  j["imported"] = items_json(r.imported, true, false);
  j["updated"] = items_json(r.updated, true, false);
  j["unchanged"] = items_json(r.unchanged, true, false);
  j["changed"] = items_json(r.changed, true, false);
  j["skipped"] = items_json(r.skipped, false, true);
  j["renamed"] = items_json(r.renamed, true, true);
  j["failed"] = items_json(r.failed, true, true);
  util::Json secrets = util::Json::object();
  for (const auto& [rule, count] : r.secrets) secrets[rule] = count;
  j["secrets"] = std::move(secrets);
  j["links_rewritten"] = r.links_rewritten;
  j["links_dangling"] = items_json(r.dangling, true, true, "link");
  j["attachments_copied"] = r.attachments_copied;
  j["attachments_skipped"] = items_json(r.attachments_skipped, false, true);
  j["conflicts"] = items_json(r.conflicts, true, true);
  if (r.reindexed) {
    util::Json x = util::Json::object();
    x["scanned"] = r.reindexed->scanned;
    x["indexed"] = r.reindexed->indexed;
    x["unchanged"] = r.reindexed->unchanged;
    x["pruned"] = r.reindexed->pruned;
    j["reindex"] = std::move(x);
  } else {
    j["reindex"] = nullptr;
  }
  return j;
}

void add_lines(std::string& text, const char* kind, const std::vector<Item>& items) {
  for (const auto& i : items) {
    text += kind;
    text += '\t' + field(i.path) + '\t' + field(i.source);
    if (!i.reason.empty()) text += '\t' + field(i.reason);
    text += '\n';
  }
}

std::string report_text(const vault::ImportReport& r, bool dry_run) {
  std::string text;
  add_lines(text, "imported", r.imported);
  add_lines(text, "updated", r.updated);
  add_lines(text, "unchanged", r.unchanged);
  add_lines(text, "changed", r.changed);
  add_lines(text, "conflict", r.conflicts);
  add_lines(text, "renamed", r.renamed);
  add_lines(text, "skipped", r.skipped);
  add_lines(text, "failed", r.failed);
  for (const auto& d : r.dangling) {
    text += "dangling\t" + field(d.source) + '\t' + field(d.path) + '\t' + field(d.reason) + '\n';
  }
  for (const auto& a : r.attachments_skipped) {
    text += "attachment-skipped\t" + field(a.path) + '\t' + field(a.source) + '\t' + field(a.reason) + '\n';
  }
  for (const auto& [rule, count] : r.secrets)
    text += "redacted\t" + rule + '\t' + std::to_string(count) + '\n';
  text += dry_run ? "dry run · " : "";
  text += "links " + r.dialect + (r.dialect_from.empty() ? "" : " (" + r.dialect_from + ")");
  text += " · imported " + std::to_string(r.imported.size()) + " · updated " +
          std::to_string(r.updated.size()) + " · unchanged " + std::to_string(r.unchanged.size()) +
          " · changed " + std::to_string(r.changed.size()) + " · renamed " +
          std::to_string(r.renamed.size()) + " · skipped " + std::to_string(r.skipped.size()) + " · failed " +
          std::to_string(r.failed.size()) + " · secrets redacted " + std::to_string(secret_total(r)) +
          " · links rewritten " + std::to_string(r.links_rewritten) + " · links dangling " +
          std::to_string(r.dangling.size()) + " · attachments " + std::to_string(r.attachments_copied);
  if (!r.conflicts.empty()) text += " · conflicts " + std::to_string(r.conflicts.size());
  text += "\n";
  return text;
}

}  // namespace

Outcome cmd_import(const Flags& flags, const app::Context& context) {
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
  const app::Notices notices{.warn = [](const std::string& w) { warn(w); },
                             .progress = phase_updates(progress, "notes")};
  auto imported = app::import_notes(context,
                                    {.source = source,
                                     .folder = flags.value("folder"),
                                     .links = flags.value("links"),
                                     .dry_run = flags.has("dry-run"),
                                     .update = flags.has("update")},
                                    notices);
  progress.finish();
  if (!imported) return std::unexpected(imported.error());
  const vault::ImportReport* report = &imported->report;
  const bool dry_run = flags.has("dry-run");

  const secrets::SecretRedactor redactor;  // nothing from the source reaches the output unredacted
  if (flags.json()) {
    out(redactor
            .redact(util::dump(report_json(*report, util::display_path(source), imported->folder, dry_run)))
            .text +
        "\n");
  } else {
    out(redactor.redact(report_text(*report, dry_run)).text);
  }
  if (!report->failed.empty()) {
    return fail(std::to_string(report->failed.size()) +
                    " note(s) could not be written and are not in the vault — see the failed lines",
                1);
  }
  return {};
}

}  // namespace cli
