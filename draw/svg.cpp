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

struct ContextFree {
  void operator()(GVC_t* c) const { gvFreeContext(c); }
};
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
  std::unique_ptr<GVC_t, ContextFree> gvc(gvContext());
  if (!gvc) return std::unexpected("could not start Graphviz");
  std::unique_ptr<Agraph_t, GraphClose> graph(agmemread(dot.c_str()));
  if (!graph) return std::unexpected("Graphviz could not read the graph");
  if (gvLayout(gvc.get(), graph.get(), "dot") != 0) {
    return std::unexpected("Graphviz could not lay out the graph (are its layout plugins installed?)");
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(gvc.get(), graph.get(), "svg", &data, &length);
  std::string svg;
  if (rendered == 0 && data) svg.assign(data, length);
  if (data) gvFreeRenderData(data);
  gvFreeLayout(gvc.get(), graph.get());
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
