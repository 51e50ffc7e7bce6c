/*
 * Tests the run-time Graphviz loader. The first call of graphviz_api loads the libraries once,
 * even when four threads race, and every caller gets the same table, which can really lay out and
 * render a graph. load_graphviz gives one-line reasons for a missing first or second library, an
 * empty list, or libraries that lack the symbols, and it moves past failing places.
 */
#include "draw/graphviz_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "testing/mapped_library.h"

namespace draw {
namespace {

// Runs first in this program: nothing has asked for Graphviz yet.
TEST(GraphvizApi, LoadsTheLibrariesOnFirstUseOnlyAndOnce) {
#if defined(__linux__)
  // This holds only while this test runs before anything else in the process asks for Graphviz;
  // linking Graphviz in directly would map the libraries at start.
  EXPECT_FALSE(testing_support::library_mapped("libgvc")) << "Graphviz is linked into the program";
  EXPECT_FALSE(testing_support::library_mapped("libcgraph")) << "Graphviz is linked into the program";
#endif
  std::vector<const GraphvizApi*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      const auto api = graphviz_api();
      if (api) seen[i] = *api;
    });
  }
  for (auto& t : threads) t.join();
  const auto api = graphviz_api();
  ASSERT_TRUE(api) << api.error();
  // Every thread must see the same pointer, the address of the single stored table.
  for (const GraphvizApi* p : seen) EXPECT_EQ(p, *api);
#if defined(__linux__)
  EXPECT_TRUE(testing_support::library_mapped("libgvc"));
  EXPECT_TRUE(testing_support::library_mapped("libcgraph"));
#endif

  // The table works: a graph read from text, laid out and drawn.
  const GraphvizApi& gv = **api;
  GVC_t* gvc = gv.context();
  ASSERT_NE(gvc, nullptr);
  Agraph_t* g = gv.memread("digraph { a -> b }");
  ASSERT_NE(g, nullptr);
  // Graphviz's order is kept: layout before rendering, and the render data and layout are freed
  // before the graph is closed.
  ASSERT_EQ(gv.layout(gvc, g, "dot"), 0);
  char* data = nullptr;
  unsigned int length = 0;
  ASSERT_EQ(gv.render_data(gvc, g, "svg", &data, &length), 0);
  const std::string svg(data, length);
  gv.free_render_data(data);
  gv.free_layout(gvc, g);
  EXPECT_EQ(gv.close(g), 0);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find(">a</text>"), std::string::npos) << svg;
}

TEST(LoadGraphviz, FailsWithOneLineNamingTheReason) {
  const std::array<GraphvizLibrary, 1> missing = {{{"libquelm-no-such-cgraph.so.6", "libgvc.so.6"}}};
  const auto r = load_graphviz(missing);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("failed to load Graphviz: ")) << r.error();
  EXPECT_NE(r.error().find("libquelm-no-such-cgraph.so.6"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find('\n'), std::string::npos);

  // The second library is missing, the first loads.
  const std::array<GraphvizLibrary, 1> no_gvc = {
      {{graphviz_library_names().front().cgraph, "libquelm-no-such-gvc.so.6"}}};
  const auto half = load_graphviz(no_gvc);
  ASSERT_FALSE(half);
  EXPECT_NE(half.error().find("libquelm-no-such-gvc.so.6"), std::string::npos) << half.error();

  EXPECT_EQ(load_graphviz({}).error(), "failed to load Graphviz: no library name to try");

  // Libraries that load but are not Graphviz.
#if defined(__APPLE__)
  const std::array<GraphvizLibrary, 1> other = {{{"libSystem.B.dylib", "libSystem.B.dylib"}}};
#else
  const std::array<GraphvizLibrary, 1> other = {{{"libc.so.6", "libc.so.6"}}};
#endif
  const auto wrong = load_graphviz(other);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("failed to load Graphviz: ")) << wrong.error();
  // libc opens but lacks agseterrf, the first symbol resolved, so the reason names that symbol.
  EXPECT_NE(wrong.error().find("agseterrf"), std::string::npos) << wrong.error();
}

TEST(LoadGraphviz, TakesTheFirstPlaceThatLoads) {
  std::vector<GraphvizLibrary> names = {{"libquelm-no-such-cgraph.so.6", "libquelm-no-such-gvc.so.6"}};
  // The failing place comes first, so the loop must go past it to reach the real places.
  for (const GraphvizLibrary& place : graphviz_library_names()) names.push_back(place);
  const auto r = load_graphviz(names);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->memread, nullptr);
  EXPECT_NE(r->free_layout, nullptr);
}

}  // namespace
}  // namespace draw
