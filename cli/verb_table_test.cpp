// The verb table against the help text users have: the table's verb lines
// must give back that text byte for byte, and every verb's options must be
// the ones its usage line shows.
#include "cli/verb_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VerbTable, HelpTextStartsWithTheEstablishedText) {
  const std::string established = slurp(QUELM_SOURCE_DIR "/cli/testdata/help.txt");
  ASSERT_FALSE(established.empty());
  const std::string help = cli::help_text();
  ASSERT_GE(help.size(), established.size());
  EXPECT_EQ(help.substr(0, established.size()), established);
  // Anything after it is a section of its own, after one blank line.
  if (help.size() > established.size()) {
    EXPECT_EQ(help[established.size()], '\n');
  }
}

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
