#pragma once
// Graphviz loaded into the process at run time, on the first drawing that
// needs a layout, so that the commands that never draw one do not pay for
// loading it and the libraries it depends on. The Graphviz headers still
// give the types and the constants; the entry points come from the table
// below.
#include <graphviz/gvc.h>

#include <expected>
#include <span>
#include <string>

namespace draw {

// The Graphviz entry points the SVG drawing uses.
struct GraphvizApi {
  decltype(&::agseterrf) seterrf = nullptr;
  decltype(&::agseterr) seterr = nullptr;
  decltype(&::agmemread) memread = nullptr;
  decltype(&::agclose) close = nullptr;
  decltype(&::gvContext) context = nullptr;
  decltype(&::gvLayout) layout = nullptr;
  decltype(&::gvRenderData) render_data = nullptr;
  decltype(&::gvFreeRenderData) free_render_data = nullptr;
  decltype(&::gvFreeLayout) free_layout = nullptr;
};

// One place to load Graphviz from: its graph library, then its layout and
// rendering library (which needs the first).
struct GraphvizLibrary {
  const char* cgraph;
  const char* gvc;
};

// The places tried in turn on this platform.
std::span<const GraphvizLibrary> graphviz_library_names();

// Opens the first of `names` whose two libraries load and resolve every
// entry point. Fails with "failed to load Graphviz: <reason>". The
// libraries stay loaded.
std::expected<GraphvizApi, std::string> load_graphviz(std::span<const GraphvizLibrary> names);

// The process's Graphviz: loaded from graphviz_library_names() on the first
// call, the same answer on every later one. Safe to call from several
// threads.
std::expected<const GraphvizApi*, std::string> graphviz_api();

}  // namespace draw
