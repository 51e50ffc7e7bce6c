// Tags written in bodies and the search syntax, run as a user would:
// captured, reindexed, listed, counted and searched.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/files.h"
#include "testing/program.h"

using testing_support::ProgramResult;
namespace fs = std::filesystem;

namespace {

class TagsSearchVerbs : public testing_support::VaultTest {
 protected:
  ProgramResult run(std::vector<std::string> args, std::string input = "") {
    return testing_support::run_program(
        {.args = std::move(args),
         .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}},
         .input = std::move(input)});
  }
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
};

TEST_F(TagsSearchVerbs, BodyTagsOfCapturedAndReindexedNotesAreListedAndCounted) {
  ASSERT_EQ(run({"note", "Plan", "--tags", "ml"}, "next steps #project/alpha and #stage.seed\n").status, 0);
  write("Raw/hand.md", "# Hand\n\nwritten by hand #project/beta, see page#section and #42\n");
  ASSERT_EQ(run({"reindex"}).status, 0);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"list", "--tag", "project"}, "Raw/hand.md\nRaw/plan.md\n"},
      {{"list", "--tag", "#stage.seed"}, "Raw/plan.md\n"},
      {{"list", "--tag", "stage"}, ""},
      {{"list", "--tag", "project", "--tag", "ml"}, "Raw/plan.md\n"},
      {{"search", "steps", "--tag", "#project/alpha"}, "Raw/plan.md\n"},
  };
  for (const auto& [args, want] : cases) {
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string paths;
    for (std::size_t at = 0; at < r.out.size();) {
      const auto end = r.out.find('\n', at);
      paths += r.out.substr(at, r.out.find('\t', at) - at) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(paths, want) << args.back();
  }
  EXPECT_EQ(run({"tags"}).out, "ml\t1\nproject/alpha\t1\nproject/beta\t1\nstage.seed\t1\n");
  // The header keeps the tags given; the body's stay in the body.
  EXPECT_NE(testing_support::slurp(vault / "Raw/plan.md").find("tags: ml\n"), std::string::npos);
}

TEST_F(TagsSearchVerbs, SyntaxReadsPhrasesExclusionAndAlternativesFromTheCommandLine) {
  write("Raw/a.md", "# A\n\nscaling laws for language models\n");
  write("Raw/b.md", "# B\n\nlaws of scaling in biology\n");
  write("Raw/c.md", "# C\n\na survey of scaling laws\n");
  ASSERT_EQ(run({"reindex"}).status, 0);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      // One argument with a space is a phrase: the shell took its quotes.
      {{"search", "--syntax", "scaling laws"}, "Raw/a.md Raw/c.md"},
      {{"search", "scaling laws"}, "Raw/a.md Raw/b.md Raw/c.md"},
      {{"search", "--syntax", "scaling", "-survey"}, "Raw/a.md Raw/b.md"},
      {{"search", "--syntax", "models", "OR", "biology"}, "Raw/a.md Raw/b.md"},
      {{"search", "--syntax", "laws", "NOT", "\"a survey\"", "--json"}, "Raw/a.md Raw/b.md"},
  };
  for (const auto& [args, want] : cases) {
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> found;
    for (const char* key : {"Raw/a.md", "Raw/b.md", "Raw/c.md"}) {
      if (r.out.find(key) != std::string::npos) found.push_back(key);
    }
    std::string got;
    for (const auto& f : found) got += (got.empty() ? "" : " ") + f;
    EXPECT_EQ(got, want) << args[1] << " " << args[2];
  }
  const auto only_out = run({"search", "--syntax", "-survey"});
  EXPECT_EQ(only_out.status, 2);
  EXPECT_EQ(only_out.out, "");
}

TEST_F(TagsSearchVerbs, CjkWordsAreFoundAndAMissSuggestsNearWords) {
  write("Raw/ja.md", "# 会議\n\n明日は東京で会議があります。\n");
  write("Raw/en.md", "# Laws\n\nscaling laws\n");
  ASSERT_EQ(run({"reindex"}).status, 0);
  const auto cjk = run({"search", "東京"});
  EXPECT_EQ(cjk.out.substr(0, cjk.out.find('\t')), "Raw/ja.md");
  EXPECT_NE(cjk.out.find("明日は東京で会議があります"), std::string::npos) << cjk.out;
  const auto miss = run({"search", "scalng", "laws"});
  EXPECT_EQ(miss.status, 0);
  EXPECT_EQ(miss.err,
            "no hits for \"scalng laws\" — if the vault has notes but search does not see them, run `vorna "
            "quelm reindex --all`\nvorna-quelm: nearest indexed words to \"scalng\": scaling\n");
  const auto json = run({"search", "scalng", "--json"});
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(json.err, "");
}

}  // namespace
