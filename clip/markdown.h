#pragma once
// HTML to Markdown: the converter (one walk over the parsed HTML, then five
// tidying replacements) and html_to_markdown, which also drops empty-link
// lines, squeezes blank lines and caps the size.
#include <cstddef>
#include <string>
#include <string_view>

namespace clip {

inline constexpr std::size_t kMarkdownLimit = 500000;
inline constexpr std::string_view kTruncationMarker = "\n\n[...truncated \u2014 page content too long...]";

// The converter alone: Markdown with "\n" line ends, tidied.
// Link and image targets are resolved against base_url when it is an
// absolute http(s) address.
std::string convert_html(std::string_view html, std::string_view base_url = {});

// The tidying replacements the converter ends with, in order: space-only
// lines emptied, three or more line feeds made two, one blank after a
// visible character at a line end removed, leading line feeds and trailing
// white space removed.
std::string tidy_markdown(std::string text);

// Content HTML to the note body: converted, lines starting with an empty
// link dropped, runs of blank lines made one, trimmed, and cut to at most
// kMarkdownLimit bytes (at a line break when there is one) plus the marker.
std::string html_to_markdown(std::string_view content_html, std::string_view base_url = {});

// The steps html_to_markdown takes after converting: empty-link lines
// dropped, blank-line runs made one, trimmed, capped.
std::string finish_markdown(std::string_view converted);

}  // namespace clip
