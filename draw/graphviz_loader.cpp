#include "draw/graphviz_loader.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

#include "util/dynamic_symbol.h"

namespace draw {

namespace {

constexpr const char* kLoadFailed = "failed to load Graphviz: ";

using util::dl_error_text;

// Both libraries of one place, or the reason they did not load. On failure
// nothing stays open.
bool open_pair(const GraphvizLibrary& names, void*& cgraph, void*& gvc, std::string& error) {
  cgraph = dlopen(names.cgraph, RTLD_NOW | RTLD_LOCAL);
  if (cgraph == nullptr) {
    error = dl_error_text();
    return false;
  }
  gvc = dlopen(names.gvc, RTLD_NOW | RTLD_LOCAL);
  if (gvc == nullptr) {
    error = dl_error_text();
    dlclose(cgraph);
    return false;
  }
  return true;
}

}  // namespace

std::span<const GraphvizLibrary> graphviz_library_names() {
#if defined(__APPLE__)
  // Homebrew's Graphviz (Apple silicon, then Intel), by the versioned name
  // and then the unversioned link. Full paths only: dyld looks up a bare
  // name in the working directory too, so a file planted there could be
  // loaded in place of Graphviz.
  static constexpr std::array<GraphvizLibrary, 4> kNames = {{
      {"/opt/homebrew/opt/graphviz/lib/libcgraph.6.dylib", "/opt/homebrew/opt/graphviz/lib/libgvc.6.dylib"},
      {"/usr/local/opt/graphviz/lib/libcgraph.6.dylib", "/usr/local/opt/graphviz/lib/libgvc.6.dylib"},
      {"/opt/homebrew/opt/graphviz/lib/libcgraph.dylib", "/opt/homebrew/opt/graphviz/lib/libgvc.dylib"},
      {"/usr/local/opt/graphviz/lib/libcgraph.dylib", "/usr/local/opt/graphviz/lib/libgvc.dylib"},
  }};
#else
  static constexpr std::array<GraphvizLibrary, 1> kNames = {{{"libcgraph.so.6", "libgvc.so.6"}}};
#endif
  return kNames;
}

std::expected<GraphvizApi, std::string> load_graphviz(std::span<const GraphvizLibrary> names) {
  std::string error = "no library name to try";
  for (const GraphvizLibrary& place : names) {
    void* cgraph = nullptr;
    void* gvc = nullptr;
    if (!open_pair(place, cgraph, gvc, error)) continue;
    GraphvizApi api;
    const bool ok = util::resolve_symbol(cgraph, "agseterrf", api.seterrf, error) &&
                    util::resolve_symbol(cgraph, "agseterr", api.seterr, error) &&
                    util::resolve_symbol(cgraph, "agmemread", api.memread, error) &&
                    util::resolve_symbol(cgraph, "agclose", api.close, error) &&
                    util::resolve_symbol(gvc, "gvContext", api.context, error) &&
                    util::resolve_symbol(gvc, "gvLayout", api.layout, error) &&
                    util::resolve_symbol(gvc, "gvRenderData", api.render_data, error) &&
                    util::resolve_symbol(gvc, "gvFreeRenderData", api.free_render_data, error) &&
                    util::resolve_symbol(gvc, "gvFreeLayout", api.free_layout, error);
    if (ok) return api;
    dlclose(gvc);
    dlclose(cgraph);
  }
  return std::unexpected(kLoadFailed + error);
}

std::expected<const GraphvizApi*, std::string> graphviz_api() {
  // Set once for the whole process: the libraries are never unloaded.
  static std::once_flag once;
  static std::expected<GraphvizApi, std::string> loaded = std::unexpected(std::string());
  std::call_once(once, [] { loaded = load_graphviz(graphviz_library_names()); });
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace draw
