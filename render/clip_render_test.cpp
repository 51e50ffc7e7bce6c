/*
 * Pins the exact dumped text of `clip_to_json`, so both the member order and the presence of empty
 * strings are checked.
 */
#include "render/clip_render.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// A result with only title and markdown set must still yield all nine members, with the empty
// texts as "" and credibility as 0.0. The second object fills every field. The expected strings
// depend on the members appearing in insertion order.
TEST(ClipJson, EveryMemberInItsOrderEmptyTextsIncluded) {
  clip::ClipResult r;
  r.title = "Plain page";
  r.markdown = "Body text";
  EXPECT_EQ(util::dump(clip_to_json(r)),
            R"({"title":"Plain page","markdown":"Body text","source_url":"","description":"","author":"",)"
            R"("published":"","image":"","site_name":"","credibility":0.0})");
  r = clip::ClipResult{.title = "T",
                       .markdown = "",
                       .source_url = "https://docs.rs/x",
                       .description = "Summary: short",
                       .author = "Ann, Bob",
                       .published = "2024-05-01",
                       .image = "https://img/x.png",
                       .site_name = "Docs",
                       .credibility = 0.7};
  EXPECT_EQ(util::dump(clip_to_json(r)),
            R"({"title":"T","markdown":"","source_url":"https://docs.rs/x","description":"Summary: short",)"
            R"("author":"Ann, Bob","published":"2024-05-01","image":"https://img/x.png","site_name":"Docs",)"
            R"("credibility":0.7})");
}

}  // namespace
}  // namespace render
