/*
 * Checks exact-key lookups and the legend order of the domain table, then runs home_base over a
 * table of inputs. Each home case holds VORNA_HOME, HOME, whether the .vorna directory exists, and
 * the wanted path or none.
 */
#include "core/domains.h"

#include <gtest/gtest.h>

#include "core/home.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(DomainLegend, LooksUpKeysExactly) {
  auto website = core::spec("website");
  ASSERT_TRUE(website);
  EXPECT_EQ(website->colour_name, "teal");
  EXPECT_EQ(website->hex, "#14b8a6");
  EXPECT_EQ(website->ansi256, 30);
  EXPECT_EQ(website->description, "sites and their content pipelines");
  EXPECT_EQ(core::spec("fleet-infra")->description,
            "the fleet's own machinery \u2014 vorna, daemons, hubs, agent engines, shared plumbing");
  // Each near miss must give no entry: a prefix, another case, a leading or trailing space, and
  // the empty string. Keys are compared byte for byte.
  for (const char* miss : {"web", "Website", " website", "website ", ""}) {
    EXPECT_FALSE(core::spec(miss)) << miss;
  }
}

TEST(DomainLegend, RosterAndColoursFollowLegendOrder) {
  EXPECT_EQ(core::roster(), "fleet-infra, driver, channel, gen-suite, product, research, website, ops");
  std::string pairs;
  // Builds "key=hex;" pairs in legend order, so one string comparison pins both the order and
  // every colour.
  for (const core::DomainSpec& d : core::legend()) {
    pairs += std::string(d.key) + "=" + std::string(d.hex) + ";";
    // Each key listed by legend() must also be reachable through spec.
    ASSERT_TRUE(core::spec(d.key));
  }
  EXPECT_EQ(pairs,
            "fleet-infra=#3b82f6;driver=#f97316;channel=#06b6d4;gen-suite=#d946ef;"
            "product=#22c55e;research=#8b5cf6;website=#14b8a6;ops=#9ca3af;");
}

TEST(HomeBase, PrefersVornaHomeThenAnExistingDotVorna) {
  struct Case {
    std::optional<std::string> vorna_home, home;
    bool exists;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/no/such/dir", "/h", false, "/no/such/dir"},  // verbatim, not checked
      {"~/x", "/h", true, "~/x"},  // no tilde expansion
      {"", "/h", true, "/h/.vorna"},  // empty is unset
      {"", "/h", false, std::nullopt},
      {std::nullopt, "/h", true, "/h/.vorna"},
      {std::nullopt, std::nullopt, true, std::nullopt},
      {std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = core::home_base(c.vorna_home, c.home, c.exists);
    // Presence is compared before the strings, so *c.want is only read when a path was expected;
    // the streamed value names the failing case.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.vorna_home.value_or("<unset>");
    if (got) {
      EXPECT_EQ(got->string(), *c.want);
    }
  }
}

}  // namespace
