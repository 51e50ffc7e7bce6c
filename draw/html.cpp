/*
 * Builds one HTML page around the Graphviz SVG, with a legend of the groups that have nodes, a
 * JSON table of node data keyed n<index>, the inlined style and script, and a
 * Content-Security-Policy that allows no fetches. The SVG, legend and data all come from one
 * Diagram, so the script can match SVG group ids to data keys. A to_svg failure is returned
 * unchanged.
 */
#include <string>

#include "draw/diagram.h"
#include "draw/page_assets.h"
#include "util/json.h"

namespace draw {

namespace {

std::string escape_html(std::string_view text) {
  // Escapes the four characters that could end a double-quoted attribute or start markup; single
  // quotes pass, so it fits only inside double-quoted attributes and text.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// JSON inside a <script> element: "</" cannot end the element early.
std::string script_json(const util::Json& j) {
  std::string text = util::dump(j);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For example, "</script>" in a detail becomes "<\/script>", which JSON still reads as the
    // same string, so node data cannot close the element.
    if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

util::Json node_data(const Diagram& d) {
  util::Json nodes = util::Json::object();
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    const Node& n = d.nodes[i];
    util::Json details = util::Json::array();
    for (const auto& [key, value] : n.details) details.push_back(util::Json::array({key, value}));
    util::Json o = util::Json::object();
    o["label"] = n.label;
    // Apart nodes report the group "not found", matching their legend entry and cluster, whatever
    // their group index.
    o["group"] = n.apart ? "not found" : d.groups.at(n.group).name;
    o["details"] = std::move(details);
    nodes["n" + std::to_string(i)] = std::move(o);
  }
  return nodes;
}

}  // namespace

std::expected<std::string, std::string> to_html(const Diagram& d) {
  auto svg = to_svg(d);
  if (!svg) return std::unexpected(svg.error());
  // Text before the first <svg, such as an XML declaration, is cut so the drawing can sit inside
  // <main>; if no <svg is found, the whole output is used.
  const auto start = svg->find("<svg");
  const std::string_view drawing =
      start == std::string::npos ? std::string_view(*svg) : std::string_view(*svg).substr(start);

  std::string legend;
  std::vector<bool> used(d.groups.size(), false);
  bool any_apart = false;
  for (const Node& n : d.nodes) {
    if (n.apart) {
      any_apart = true;
    } else {
      used.at(n.group) = true;
    }
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    if (!used[g]) continue;
    legend += "<li><span class=\"swatch\" style=\"background:" + escape_html(d.groups[g].colour) +
              "\"></span>" + escape_html(d.groups[g].name) + "</li>";
  }
  if (any_apart) legend += "<li><span class=\"swatch apart\"></span>not found</li>";

  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src data:\">\n";
  page += "<title>" + escape_html(d.title) + "</title>\n<style>" + std::string(kPageStyle) +
          "</style>\n</head>\n<body>\n";
  page += "<header><h1>" + escape_html(d.title) +
          "</h1><input id=\"search\" type=\"search\" placeholder=\"search\" "
          "aria-label=\"search nodes\"><span id=\"count\"></span></header>\n";
  page += "<aside><ul id=\"legend\">" + legend + "</ul><div id=\"details\"></div></aside>\n";
  page += "<main id=\"view\">" + std::string(drawing) + "</main>\n";
  page += "<script type=\"application/json\" id=\"nodes\">" + script_json(node_data(d)) + "</script>\n";
  page += "<script>" + std::string(kPageScript) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace draw
