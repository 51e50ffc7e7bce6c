// The estate-map note grammar on arbitrary text, and both renderings.
#include "fuzz/check.h"
#include "graph/mine.h"
#include "render/graph_render.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const graph::MineMap map = graph::parse_mine(fuzz_text(data, size));
  const std::string text = render::mine_to_text(map, true, "concept/estate-map.md");
  FUZZ_CHECK(!text.empty() && text.back() == '\n');
  // The JSON form is valid JSON text.
  const std::string json = util::dump(render::mine_to_json(map, true, "concept/estate-map.md"));
  FUZZ_CHECK(util::Json::accept(json));
  return 0;
}
