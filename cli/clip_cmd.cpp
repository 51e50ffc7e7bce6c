#include <optional>
#include <string>

#include "cli/flags.h"
#include "cli/folder_option.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "clip/pipeline.h"
#include "util/json.h"
#include "util/quote.h"
#include "vault/date.h"
#include "vault/folder.h"
#include "vault/location.h"
#include "vault/note_format.h"
#include "vault/writer.h"

namespace cli {

// Prints a clip: its JSON object, or with `markdown` the note it would
// make (typed raw, nothing redacted or stored).
Outcome emit_clip(const clip::ClipResult& result, bool markdown);

namespace {

std::expected<clip::ClipResult, Fail> run_clip(const clip::ClipSource& source) {
  auto clipped = clip::clip(source);
  if (!clipped) return fail(std::move(clipped.error()), 1);
  return std::move(*clipped);
}

// Files the clip as a note in the vault and reports it.
Outcome write_clip(const Flags& flags, const clip::ClipResult& result) {
  const auto picked = folder_option(flags);
  if (!picked) return std::unexpected(picked.error());
  const vault::Folder folder = picked->value_or(vault::Folder::Raw);
  const vault::Fields fields = clip::frontmatter_fields(result, flags.tags());
  const auto root = vault::vault_root();
  if (auto made = vault::ensure_scaffold(root); !made) return fail(made.error());
  auto outcome = vault::write_note(root, folder, result.title, fields, result.markdown, std::nullopt);
  if (!outcome) return fail(outcome.error());
  report_written(root, *outcome, flags.json());
  return {};
}

}  // namespace

Outcome emit_clip(const clip::ClipResult& result, bool markdown) {
  if (markdown) {
    vault::Fields fields{{"type", "raw"}, {"title", result.title}};
    for (auto& field : clip::frontmatter_fields(result, {})) fields.push_back(std::move(field));
    fields.emplace_back("ingested", vault::today());
    out(vault::compose_note(fields, result.markdown) + "\n");
    return {};
  }
  out(util::dump(clip::to_json(result)) + "\n");
  return {};
}

Outcome cmd_clip(const Flags& flags) {
  std::string url;
  if (!flags.positional.empty()) {
    url = flags.positional.front();
  } else if (auto given = flags.value("url")) {
    url = *given;
  }

  std::expected<clip::ClipResult, Fail> clipped = fail("", 1);
  if (auto file = flags.value("html-file")) {
    auto html = read_body(file, kPageFileLimit);
    if (!html) return std::unexpected(std::move(html.error()));
    clipped = run_clip(clip::ClipSource::Html(std::move(*html), url));
  } else if (!url.empty()) {
    clipped = run_clip(clip::ClipSource::Url(url));
  } else {
    return fail("a URL is required \xE2\x80\x94 try `vorna quelm clip https://example.com/post --write`", 2);
  }
  if (!clipped) return std::unexpected(std::move(clipped.error()));

  if (flags.has("write")) return write_clip(flags, *clipped);
  return emit_clip(*clipped, flags.has("markdown"));
}

Outcome cmd_extract(const Flags& flags) {
  const auto file = flags.value("html-file");
  if (!file) {
    return fail(
        "--html-file is required \xE2\x80\x94 `extract` parses html you already captured; to fetch a page "
        "use "
        "`vorna quelm clip <url>`",
        2);
  }
  auto html = read_body(file, kPageFileLimit);
  if (!html) return std::unexpected(std::move(html.error()));
  auto clipped = run_clip(clip::ClipSource::Html(std::move(*html), flags.value("url").value_or("")));
  if (!clipped) return std::unexpected(std::move(clipped.error()));
  return emit_clip(*clipped, flags.has("markdown"));
}

}  // namespace cli
