/*
 * Tests check_options through real verbs from the verb table. refusal parses the arguments for a
 * verb and returns the refusal message, or an empty string when the options are accepted. One test
 * lists near misses and joined values that must be refused with exact messages, the other names
 * far enough from the verb's options to pass.
 */
#include "cli/option_check.h"

#include <gtest/gtest.h>

namespace {

using cli::Flags;

std::string refusal(const cli::Args& args, std::string_view verb_name = "note") {
  const cli::Verb* verb = cli::find_verb(verb_name);
  auto flags = Flags::parse(args, verb->values);
  // Parsing must succeed so that any refusal comes from check_options, not from Flags::parse.
  EXPECT_TRUE(flags.has_value());
  auto checked = cli::check_options(*flags, *verb);
  if (checked) return "";
  // Every refusal must be a usage failure, code 2.
  EXPECT_EQ(checked.error().code, 2);
  return checked.error().message;
}

TEST(OptionCheck, RefusesNearMissesOfTheVerbsOwnOptions) {
  struct Case {
    cli::Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"T", "--dryrun"}, "unknown option --dryrun — did you mean --dry-run?"},
      {{"T", "--dry_run"}, "unknown option --dry_run — did you mean --dry-run?"},
      {{"T", "--tag"}, "unknown option --tag — did you mean --tags?"},
      {{"T", "--JSON"}, "unknown option --JSON — did you mean --json?"},
      {{"T", "--jsno"}, "unknown option --jsno — did you mean --json?"},
      {{"T", "--fodler", "raw"}, "unknown option --fodler — did you mean --folder?"},
      {{"T", "--overwite", "Raw/x.md"}, "unknown option --overwite — did you mean --overwrite?"},
      {{"T", "--folder=inbox"}, "unknown option --folder=inbox — write `--folder inbox`"},
      {{"T", "--tags=a,b"}, "unknown option --tags=a,b — write `--tags a,b`"},
      {{"T", "--dry-run=yes"}, "unknown option --dry-run=yes — --dry-run takes no value"},
      {{"T", "--tag=a"}, "unknown option --tag=a — did you mean --tags?"},
      {{"T", "--json\x01"}, "unknown option \"--json\\u{1}\" — did you mean --json?"},
  };
  // The switch under test is streamed into the failure message so a broken case names itself.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.message) << c.args[1];
  // Other verbs are checked against their own known lists, not the note verb's.
  EXPECT_EQ(refusal({"--scna"}, "graph"), "unknown option --scna — did you mean --scan?");
  EXPECT_EQ(refusal({"x", "--markdwon"}, "clip"), "unknown option --markdwon — did you mean --markdown?");
}

TEST(OptionCheck, AcceptsOptionsFarFromAnyOfTheVerb) {
  for (const cli::Args& args : {cli::Args{"T", "--frobnicate"},
                                {"T", "--verbose"},
                                {"T", "--all"},
                                {"T", "--write"},
                                {"T", "--"},
                                {"T", "--n", "5"},
                                {"T", "--color=auto"},
                                {"T", "--x"},
                                {"T", "--dry-run", "--json"}}) {
    // E.g. "--color=auto": "color" is no option of the verb, and it is three edits from "folder",
    // past the limit of 2.
    EXPECT_EQ(refusal(args), "") << args[1];
  }
  // Options of other verbs pass where they are far from this verb's own.
  EXPECT_EQ(refusal({"q", "--folder", "--all"}, "search"), "");
  EXPECT_EQ(refusal({"--json", "--index"}, "path"), "");
}

}  // namespace
