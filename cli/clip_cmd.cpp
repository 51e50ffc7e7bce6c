/*
 * clip and extract each build an app::ClipRequest from their flags and share emit_clip, which runs
 * clip_page and prints one of three results. clip takes its address from the first positional word
 * or from --url, and may supply the page text through --html-file. extract always reads a file and
 * never asks for a write.
 */
#include <optional>
#include <string>

#include "app/clip.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "render/clip_render.h"
#include "util/json.h"

namespace cli {

namespace {

// Prints a clip: its JSON object, or with `markdown` the note it would
// make (typed raw, nothing redacted or stored); or the report of the note
// it was filed as.
Outcome emit_clip(const Flags& flags, const app::Context& context, app::ClipRequest request) {
  auto clipped = app::clip_page(context, std::move(request));
  if (!clipped) return std::unexpected(std::move(clipped.error()));
  // Each earlier clip of the same page is warned about, even when the run goes on to write.
  for (const auto& path : clipped->existing) warn("this page is already clipped in " + field(path));
  // When the app reports the page as skipped, only the warnings are printed, and the run still
  // succeeds.
  if (clipped->skipped) {
    warn("nothing written (--skip-existing)");
    return {};
  }
  // A filed note takes precedence over --markdown: when something was captured, its report is
  // printed instead.
  if (clipped->captured) {
    report_captured(context.places.vault_root, *clipped->captured, flags.json());
  } else if (flags.has("markdown")) {
    out(app::clip_note_markdown(clipped->clip) + "\n");
  } else {
    out(util::dump(render::clip_to_json(clipped->clip)) + "\n");
  }
  return {};
}

}  // namespace

Outcome cmd_clip(const Flags& flags, const app::Context& context) {
  app::ClipRequest request{.url = {},
                           .html = std::nullopt,
                           .write = flags.has("write"),
                           .folder = flags.value("folder"),
                           .tags = flags.tags(),
                           .skip_existing = flags.has("skip-existing")};
  // A positional address takes precedence over --url.
  if (!flags.positional.empty()) {
    request.url = flags.positional.front();
  } else if (auto given = flags.value("url")) {
    request.url = *given;
  }
  // With --html-file the address may stay empty; without it, an empty address fails with status 2.
  if (auto file = flags.value("html-file")) {
    auto html = read_page(file);
    if (!html) return std::unexpected(std::move(html.error()));
    request.html = std::move(*html);
  } else if (request.url.empty()) {
    return fail("a URL is required \xE2\x80\x94 try `vorna quelm clip https://example.com/post --write`", 2);
  }
  return emit_clip(flags, context, std::move(request));
}

Outcome cmd_extract(const Flags& flags, const app::Context& context) {
  const auto file = flags.value("html-file");
  if (!file) {
    return fail(
        "--html-file is required \xE2\x80\x94 `extract` parses html you already captured; to fetch a page "
        "use "
        "`vorna quelm clip <url>`",
        2);
  }
  auto html = read_page(file);
  if (!html) return std::unexpected(std::move(html.error()));
  // extract turns off writing, folder, tags and skipping, so emit_clip only prints. --url is
  // passed along when given and is empty otherwise.
  return emit_clip(flags, context,
                   {.url = flags.value("url").value_or(""),
                    .html = std::move(*html),
                    .write = false,
                    .folder = std::nullopt,
                    .tags = {},
                    .skip_existing = false});
}

}  // namespace cli
