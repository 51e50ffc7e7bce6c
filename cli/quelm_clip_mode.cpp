/*
 * Runs the standalone clip command: it parses its own arguments, loads HTML from a file or
 * standard input when --html-file is given, passes the request to app::clip_page with an empty
 * context, and prints the clip as JSON or as a Markdown note with a header block. Every error goes
 * through complain, whose status becomes the exit status: 2 for usage, 1 for unreadable input, or
 * the clip error's own code.
 */
#include "cli/quelm_clip_mode.h"

#include "app/clip.h"

#include <unistd.h>

#include <optional>

#include "cli/io.h"
#include "clip/pipeline.h"
#include "render/clip_render.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace cli {

namespace {

constexpr const char* kUsage =
    "usage: quelm-clip <url> [--markdown]\n"
    "       quelm-clip --html-file <path> --url <original-url> [--markdown]\n";

// One "quelm-clip: {}" line on standard error; gives the status back.
int complain(std::string_view message, int status) {
  std::string line = "quelm-clip: ";
  line += util::escape_controls(message);  // user text stays one line
  line += '\n';
  err(line);
  return status;
}

std::string markdown_form(const clip::ClipResult& r) {
  std::string out = "---\ntype: raw\n";
  out += "title: " + yaml_escape(r.title) + "\n";
  out += "source-url: " + r.source_url + "\n";
  if (!r.published.empty()) out += "published: " + r.published + "\n";
  if (!r.author.empty()) out += "author: " + yaml_escape(r.author) + "\n";
  if (!r.image.empty()) out += "image: " + r.image + "\n";
  out += "credibility: " + clip::two_decimals(r.credibility) + "\n";
  out += "tags: [web, clip]\n---\n\n";
  out += r.markdown;
  out += '\n';
  return out;
}

}  // namespace

// Only a colon anywhere, or a leading [ or double quote, forces quoting. Empty text stays empty,
// and backslashes pass through unchanged.
std::string yaml_escape(std::string_view text) {
  if (text.empty()) return {};
  if (text.find(':') == std::string_view::npos && text.front() != '[' && text.front() != '"') {
    return std::string(text);
  }
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

int quelm_clip_main(const std::vector<std::string>& args) {
  if (args.empty()) {
    err(kUsage);
    return 2;
  }
  // Help is found before parsing, so -h anywhere exits 0 even beside an unknown argument.
  for (const auto& a : args) {
    if (a == "-h" || a == "--help") {
      err(kUsage);
      return 0;
    }
  }

  std::string url;
  std::optional<std::string> html_path;
  bool markdown = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--url") {
      if (i + 1 < args.size()) url = args[++i];
    } else if (a == "--json") {
      markdown = false;
    } else if (a == "--markdown") {
      markdown = true;
    } else if (a == "--html-file") {
      if (i + 1 < args.size()) {
        html_path = args[++i];
      } else {
        // A trailing --html-file drops any earlier path, so a URL is then required.
        html_path.reset();
      }
    } else if (a.size() >= 2 && a.starts_with("--")) {
      return complain("unknown argument " + a, 2);
    } else if (!url.empty()) {
      return complain("unknown argument " + a, 2);
    } else {
      url = a;
    }
  }

  app::ClipRequest request{
      .url = url, .html = std::nullopt, .write = false, .folder = std::nullopt, .tags = {}};
  if (!html_path) {
    if (url.empty()) return complain("a URL is required", 2);
  } else {
    std::string html;
    // Standard input must also be valid UTF-8; a file path gets no such check here.
    if (*html_path == "-") {
      auto in = util::read_fd_bytes(STDIN_FILENO);
      if (!in || !util::valid_utf8(*in)) return complain("failed to read stdin", 1);
      html = std::move(*in);
    } else {
      auto file = util::read_file_text(*html_path);
      if (!file) return complain("cannot read " + *html_path + ": " + file.error(), 1);
      html = std::move(*file);
    }
    request.html = std::move(html);
  }
  // This mode never writes: the clip needs no places.
  auto clipped = app::clip_page(app::Context{}, std::move(request));
  if (!clipped) return complain(clipped.error().message, clipped.error().code);

  out(markdown ? markdown_form(clipped->clip) : util::dump(render::clip_to_json(clipped->clip)) + "\n");
  return 0;
}

}  // namespace cli
