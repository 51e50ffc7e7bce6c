#include <graphviz/gvc.h>

#include <memory>
#include <string>

#include "draw/diagram.h"

namespace draw {

namespace {

// Graphviz reports through a callback; its words go nowhere, the return
// codes tell the caller what failed.
int discard(char*) { return 0; }

// Above this many nodes the layered layout's crossing reduction dominates;
// fewer passes keep a two-thousand-program map within seconds.
constexpr std::size_t kLargeGraph = 400;

// One Graphviz context for the process: its plugins (the text layout's
// font map among them) cannot be loaded again safely after a context is
// freed, so the first one made is kept to the end.
GVC_t* context() {
  static GVC_t* const gvc = gvContext();
  return gvc;
}
struct GraphClose {
  void operator()(Agraph_t* g) const { agclose(g); }
};

}  // namespace

std::expected<std::string, std::string> to_svg(const Diagram& d) {
  agseterrf(discard);
  agseterr(AGMAX);
  std::string dot = to_dot(d);
  if (d.nodes.size() > kLargeGraph) {
    // Bounded crossing minimisation and network-simplex passes.
    const auto brace = dot.find('{');
    dot.insert(brace + 1, "\n  graph [mclimit=0.2, nslimit=2, nslimit1=2, searchsize=10, remincross=false];");
  }
  GVC_t* const gvc = context();
  if (!gvc) return std::unexpected("could not start Graphviz");
  std::unique_ptr<Agraph_t, GraphClose> graph(agmemread(dot.c_str()));
  if (!graph) return std::unexpected("Graphviz could not read the graph");
  if (gvLayout(gvc, graph.get(), "dot") != 0) {
    return std::unexpected("Graphviz could not lay out the graph (are its layout plugins installed?)");
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(gvc, graph.get(), "svg", &data, &length);
  std::string svg;
  if (rendered == 0 && data) svg.assign(data, length);
  if (data) gvFreeRenderData(data);
  gvFreeLayout(gvc, graph.get());
  if (rendered != 0) return std::unexpected("Graphviz could not draw the graph as SVG");
  // Keep only the <svg> element: the page embeds it, and the XML prologue
  // and DOCTYPE say nothing a reader of an .svg file needs from us.
  const auto start = svg.find("<svg");
  if (start != std::string::npos && start > 0) {
    svg = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n" + svg.substr(start);
  }
  return svg;
}

}  // namespace draw
