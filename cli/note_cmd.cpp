#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/quote.h"
#include "util/unicode.h"
#include "vault/folder.h"
#include "vault/location.h"
#include "vault/writer.h"

namespace cli {

Outcome cmd_note(const Flags& flags) {
  const auto& pos = flags.positional;
  if (pos.empty())
    return fail("a title is required — try `vorna quelm note \"What I learned\" < notes.md`", 2);
  if (pos.size() > 1) {
    std::string joined;
    for (const auto& p : pos) {
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    return fail("one title only (got " + std::to_string(pos.size()) + ") — quote it: `vorna quelm note \"" +
                    util::to_valid_utf8(joined) + "\"`",
                2);
  }
  const std::string& title = pos.front();
  auto body = read_body(flags.value("file"));
  if (!body) return std::unexpected(body.error());
  if (util::is_blank(*body)) return fail("empty body — pipe markdown on stdin or pass --file <path>", 2);

  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  const vault::Folder folder = picked->value_or(vault::Folder::Raw);

  vault::Fields extra;
  if (auto url = flags.value("url"); url && !url->empty()) extra.emplace_back("source-url", *url);
  if (auto tags = flags.tags(); !tags.empty()) {
    std::string joined;
    for (const auto& t : tags) {
      if (!joined.empty()) joined += ", ";
      joined += t;
    }
    extra.emplace_back("tags", joined);
  }

  const auto root = vault::vault_root();
  if (flags.has("dry-run")) {
    auto composed = vault::compose_for_write(folder, title, extra, *body);
    out(composed.text + "\n");
    std::fflush(stdout);
    report_redactions(composed.hits);
    return {};
  }
  if (auto r = vault::ensure_scaffold(root); !r) return fail(r.error());
  const auto overwrite = flags.value("overwrite");
  auto outcome = vault::write_note(root, folder, title, extra, *body,
                                   overwrite ? std::optional<std::string_view>(*overwrite) : std::nullopt);
  if (!outcome) return fail(outcome.error());
  // Indexing reads the note back: the body is released first, so a large
  // note is held in memory fewer times at once.
  std::string().swap(*body);
  report_written(root, *outcome, flags.json());
  return {};
}

}  // namespace cli
