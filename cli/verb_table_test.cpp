// The verb table: every verb's options must be the ones its usage line
// shows. The help text made from it is checked by the help transcript
// (tests/transcripts/help.txt).
#include "cli/verb_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VerbTable, EveryOptionAppearsInItsUsage) {
  for (const cli::Verb& verb : cli::verb_table()) {
    ASSERT_NE(cli::find_verb(verb.name), nullptr);
    EXPECT_EQ(verb.usage.substr(0, verb.name.size()), verb.name);
    std::string shown = std::string(verb.usage) + " " + std::string(verb.help);
    for (auto name : verb.values) {
      const std::string flag = name == "n" ? "-n" : "--" + std::string(name);
      EXPECT_NE(shown.find(flag), std::string::npos) << verb.name << " " << flag;
    }
    for (auto name : verb.switches) {
      EXPECT_NE(shown.find("--" + std::string(name)), std::string::npos) << verb.name << " --" << name;
    }
    EXPECT_NE(verb.handler, nullptr);
    EXPECT_FALSE(verb.summary.empty());
  }
  EXPECT_EQ(cli::find_verb("bogus"), nullptr);
}

}  // namespace
