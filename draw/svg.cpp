#include <memory>
#include <string>

#include "draw/diagram.h"
#include "draw/dot_text.h"
#include "draw/graphviz_loader.h"

namespace draw {

namespace {

// Graphviz reports through a callback; its words go nowhere, the return
// codes tell the caller what failed.
int discard(char*) { return 0; }

// The layered layout (dot) reads best, but its work grows much faster than
// the graph: a hundred clustered programs with labelled links already take
// it a minute. Small graphs get it in full; medium ones with bounded
// crossing-minimisation and network-simplex passes and edge labels placed
// after the layout; large ones are packed cluster by cluster (osage), which
// keeps the groups together and takes seconds for ten thousand nodes and a
// quarter of a million links, drawn thin and without arrowheads (much of
// their SVG) so the groups stay visible.
struct Layout {
  const char* engine;
  DotStyle style;
};

constexpr std::size_t kSmallNodes = 60, kSmallEdges = 180;
constexpr std::size_t kMediumNodes = 250, kMediumEdges = 1000;

Layout layout_for(const Diagram& d) {
  const std::size_t nodes = d.nodes.size(), edges = d.edges.size();
  if (nodes <= kSmallNodes && edges <= kSmallEdges) return {"dot", {}};
  if (nodes <= kMediumNodes && edges <= kMediumEdges) {
    return {"dot",
            {.graph = "mclimit=0.2, nslimit=2, nslimit1=2, searchsize=10, remincross=false",
             .edge = "",
             .outside_labels = true}};
  }
  return {"osage",
          {.graph = "packmode=\"array\"",
           .edge = "penwidth=0.5, color=\"#6b728066\", arrowhead=none",
           .outside_labels = true,
           .square_packing = true}};
}

// One Graphviz context for the process: its plugins (the text layout's
// font map among them) cannot be loaded again safely after a context is
// freed, so the first one made is kept to the end.
GVC_t* context(const GraphvizApi& gv) {
  static GVC_t* const gvc = gv.context();
  return gvc;
}
struct GraphClose {
  decltype(&::agclose) close;
  void operator()(Agraph_t* g) const { close(g); }
};

}  // namespace

std::expected<std::string, std::string> to_svg(const Diagram& d) {
  const auto api = graphviz_api();
  if (!api) return std::unexpected(api.error());
  const GraphvizApi& gv = **api;
  gv.seterrf(discard);
  gv.seterr(AGMAX);
  const Layout layout = layout_for(d);
  const std::string dot = dot_text(d, layout.style);
  GVC_t* const gvc = context(gv);
  if (!gvc) return std::unexpected("could not start Graphviz");
  std::unique_ptr<Agraph_t, GraphClose> graph(gv.memread(dot.c_str()), GraphClose{gv.close});
  if (!graph) return std::unexpected("Graphviz could not read the graph");
  if (gv.layout(gvc, graph.get(), layout.engine) != 0) {
    return std::unexpected("Graphviz could not lay out the graph (are its layout plugins installed?)");
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gv.render_data(gvc, graph.get(), "svg", &data, &length);
  std::string svg;
  if (rendered == 0 && data) svg.assign(data, length);
  if (data) gv.free_render_data(data);
  gv.free_layout(gvc, graph.get());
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
