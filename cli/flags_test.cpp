/*
 * Tests how Flags::parse sorts arguments, first-value lookup, missing-value failures, the -n limit
 * and the splitting of --tags.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

namespace {

using cli::Flags;

// A failed parse is recorded by EXPECT_TRUE and an empty Flags is returned, so the test keeps
// running.
Flags parse_ok(const cli::Args& args, std::initializer_list<std::string_view> names = {}) {
  auto f = Flags::parse(args, names);
  EXPECT_TRUE(f.has_value());
  return f.value_or(Flags{});
}

TEST(Flags, SortsArgumentsIntoPositionalsValuesAndSwitches) {
  auto f =
      parse_ok({"title", "--folder", "--json", "-", "-x", "--", "--folder=raw", "--dry-run", "-n", "5", ""},
               {"folder"});
  EXPECT_EQ(f.positional, (std::vector<std::string>{"title", "-", "-x", ""}));
  ASSERT_EQ(f.values.size(), 2u);
  // --folder takes "--json" as its value, which is why json() is false below.
  EXPECT_EQ(f.values[0], (std::pair<std::string, std::string>{"folder", "--json"}));
  EXPECT_EQ(f.values[1], (std::pair<std::string, std::string>{"n", "5"}));
  // The bare "--" yields the empty switch, and "--folder=raw" is not split at '='.
  EXPECT_EQ(f.switches, (std::vector<std::string>{"", "folder=raw", "dry-run"}));
  EXPECT_FALSE(f.json());
}

TEST(Flags, FirstValueWinsAndAllValuesAreKept) {
  auto f = parse_ok({"--folder", "raw", "--folder", "inbox"}, {"folder"});
  EXPECT_EQ(f.value("folder"), "raw");
  EXPECT_EQ(f.all_values("folder"), (std::vector<std::string>{"raw", "inbox"}));
  EXPECT_FALSE(f.value("tags").has_value());
}

TEST(Flags, MissingValuesFailWithUsageStatus) {
  auto a = Flags::parse({"t", "--folder"}, {"folder"});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message, "--folder needs a value");
  EXPECT_EQ(a.error().code, 2);
  auto b = Flags::parse({"-n"}, {});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message, "-n needs a number");
  EXPECT_EQ(b.error().code, 2);
  // Without value names a trailing --folder is only a switch.
  EXPECT_TRUE(Flags::parse({"--folder"}, {}).has_value());
}

TEST(Flags, Limit) {
  EXPECT_EQ(parse_ok({}).limit(10).value(), 10);
  EXPECT_EQ(parse_ok({"-n", "+7"}).limit(10).value(), 7);
  EXPECT_EQ(parse_ok({"-n", "9223372036854775807"}).limit(10).value(), INT64_MAX);
  // Only the first -n counts, so the bad second value is never checked.
  EXPECT_EQ(parse_ok({"-n", "5", "-n", "x"}).limit(10).value(), 5);
  // --n is a switch, so "5" becomes a positional and the default of 20 applies.
  EXPECT_EQ(parse_ok({"--n", "5"}).limit(20).value(), 20);
  for (std::string bad :
       {"0", "-3", "3x", " 3", "12345678901234567890", "", "+", "1_000", "-9223372036854775808"}) {
    auto l = parse_ok({"-n", bad}).limit(10);
    ASSERT_FALSE(l) << bad;
    EXPECT_EQ(l.error().code, 2);
    EXPECT_EQ(l.error().message, "-n takes a positive number, got \"" + bad + "\"");
  }
}

TEST(Flags, Tags) {
  EXPECT_TRUE(parse_ok({}, {"tags"}).tags().empty());
  EXPECT_EQ(parse_ok({"--tags", " a, ,b ,"}, {"tags"}).tags(), (std::vector<std::string>{"a", "b"}));
  // Ideographic and no-break spaces are trimmed as well, and case is kept, so "X" and "x" stay
  // separate tags.
  EXPECT_EQ(parse_ok({"--tags", "X,x,\u3000y\u00a0,,"}, {"tags"}).tags(),
            (std::vector<std::string>{"X", "x", "y"}));
  EXPECT_TRUE(parse_ok({"--tags", " , ,"}, {"tags"}).tags().empty());
}

}  // namespace
