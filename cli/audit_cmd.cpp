// audit: secrets still standing in the vault's files, and Markdown files
// the index never sees.
#include <set>
#include <string>

#include "app/audit.h"
#include "cli/ambiguous_lines.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "render/links_graph.h"
#include "secrets/redact.h"
#include "util/json.h"
#include "vault/audit.h"

namespace cli {

Outcome cmd_audit(const Flags& flags, const app::Context& context) {
  // --fix goes to app::audit and also decides whether the summary suggests running it.
  const bool fix = flags.has("fix");
  auto report =
      app::audit(context, {.fix = fix}, {.warn = [](const std::string& w) { warn(w); }, .progress = {}});
  if (!report) return std::unexpected(report.error());

  // Distinct paths, so the summary can count files: three hits in two files read "secrets 3 in 2
  // file(s)".
  std::set<std::string> files;
  for (const auto& s : report->secrets) files.insert(s.path);
  // One redactor serves both outputs. The finished text passes through it before printing, so a
  // key sitting in a path, reason or name is not printed as it stands.
  const secrets::SecretRedactor redactor;
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["scanned"] = report->scanned;
    util::Json secrets = util::Json::array();
    for (const auto& s : report->secrets) {
      util::Json o = util::Json::object();
      o["path"] = s.path;
      o["line"] = s.line;
      o["rule"] = s.rule;
      secrets.push_back(std::move(o));
    }
    j["secrets"] = std::move(secrets);
    j["fixed"] = report->fixed;
    // Gives the unfixed and not-indexed lists one shared shape: an array of objects with path and
    // reason.
    auto entries = [](const std::vector<vault::AuditReport::Entry>& list) {
      util::Json arr = util::Json::array();
      for (const auto& e : list) {
        util::Json o = util::Json::object();
        o["path"] = e.path;
        o["reason"] = e.reason;
        arr.push_back(std::move(o));
      }
      return arr;
    };
    j["unfixed"] = entries(report->unfixed);
    j["not_indexed"] = entries(report->not_indexed);
    util::Json trash = util::Json::object();
    trash["files"] = report->trash_files;
    trash["bytes"] = report->trash_bytes;
    j["trash"] = std::move(trash);
    j["others_scanned"] = report->others_scanned;
    j["key_names"] = report->key_names;
    util::Json renamed = util::Json::array();
    for (const auto& r : report->renamed) renamed.push_back({{"from", r.from}, {"to", r.to}});
    j["renamed"] = std::move(renamed);
    // conflict_copies and ambiguous are written only when non-empty; every other member is always
    // present.
    if (!report->conflict_copies.empty()) j["conflict_copies"] = report->conflict_copies;
    if (!report->ambiguous.empty()) j["ambiguous"] = render::ambiguous_json(report->ambiguous);
    // The JSON is redacted as one dumped string, after serialising.
    out(redactor.redact(util::dump(j)).text + "\n");
    return {};
  }
  // Plain output has one tab-separated line per finding, led by its tag, and then one summary
  // line.
  std::string text;
  for (const auto& s : report->secrets) {
    text += "secret\t" + field(s.path) + "\t" + std::to_string(s.line) + "\t" + s.rule + "\n";
  }
  for (const auto& n : report->key_names) text += "key-in-name\t" + field(n) + "\n";
  for (const auto& r : report->renamed) text += "renamed\t" + field(r.from) + "\t" + field(r.to) + "\n";
  for (const auto& f : report->fixed) text += "fixed\t" + field(f) + "\n";
  for (const auto& e : report->unfixed) text += "unfixed\t" + field(e.path) + "\t" + field(e.reason) + "\n";
  for (const auto& e : report->not_indexed)
    text += "not-indexed\t" + field(e.path) + "\t" + field(e.reason) + "\n";
  // The trash line appears only when the trash holds at least one file.
  if (report->trash_files > 0) {
    text += "trash\t.trash/\t" + std::to_string(report->trash_files) + " file(s)\t" +
            std::to_string(report->trash_bytes) + " bytes\n";
  }
  text += ambiguous_lines(report->ambiguous);
  for (const auto& c : report->conflict_copies) text += "conflict-copy\t" + field(c) + "\n";
  // Example: 40 scanned, 3 secrets in 2 files and nothing else gives "scanned 40 · secrets 3 in 2
  // file(s) · fixed 0 · not indexed 0".
  text += "scanned " + std::to_string(report->scanned) + " · secrets " +
          std::to_string(report->secrets.size()) + " in " + std::to_string(files.size()) +
          " file(s) · fixed " + std::to_string(report->fixed.size()) + " · not indexed " +
          std::to_string(report->not_indexed.size());
  // The key-name and rename counts join the summary only when some name holds a key.
  if (!report->key_names.empty()) {
    text += " · names holding a key " + std::to_string(report->key_names.size()) + " · renamed " +
            std::to_string(report->renamed.size());
  }
  // Hints appear only without --fix. The redaction hint wins when secrets exist; the rename hint
  // shows only when key names are the sole finding.
  if (!fix && !report->secrets.empty()) text += " — run `vorna quelm audit --fix` to redact them in place";
  if (!fix && report->secrets.empty() && !report->key_names.empty()) {
    text += " — run `vorna quelm audit --fix` to rename them";
  }
  text += "\n";
  out(redactor.redact(text).text);
  return {};
}

}  // namespace cli
