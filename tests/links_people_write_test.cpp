// Links as people write them in other Markdown tools: front-matter aliases,
// path links, Markdown links, embeds and table-escaped bars, over a small
// Obsidian-style vault (tests/testdata/obsidian-links), and links written
// before their note exists.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::slurp;
namespace fs = std::filesystem;

namespace {

class LinksPeopleWrite : public testing_support::VaultTest {
 protected:
  void SetUp() override {
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "tests/testdata/obsidian-links", vault,
             fs::copy_options::recursive);
  }
  ProgramResult run(std::vector<std::string> args, std::string input = "") {
    ProgramRun r;
    r.args = std::move(args);
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
    r.input = std::move(input);
    return run_program(r);
  }
};

TEST_F(LinksPeopleWrite, EveryFormResolvesAsTheSourceToolWould) {
  ASSERT_EQ(run({"reindex"}).status, 0);
  // Aliases, paths from the note's folder and from the root (with and
  // without .md), Markdown links (%20, extension-less), embeds by name and
  // by path, and a table's \| all lead somewhere; the https link is no link.
  EXPECT_EQ(run({"links", "Raw/Hub.md"}).out,
            "out\tChinchilla\tWiki/Concepts/Scaling.md\tlinks_to\n"
            "out\tscaling laws\tWiki/Concepts/Scaling.md\tlinks_to\n"
            "out\tProjects/Tasks\tRaw/Projects/Tasks.md\tlinks_to\n"
            "out\tRaw/Projects/Tasks.md\tRaw/Projects/Tasks.md\tlinks_to\n"
            "out\tdiagram.png\tRaw/att/diagram.png\tlinks_to\n"
            "out\tScaling\tWiki/Concepts/Scaling.md\tlinks_to\n"
            "out\tRetro\t(unresolved)\tlinks_to\n"
            "out\tOther/Note name.md\tRaw/Other/Note name.md\tlinks_to\n"
            "out\tProjects/Log\tRaw/Projects/Log.md\tlinks_to\n"
            "out\tatt/diagram.png\tRaw/att/diagram.png\tlinks_to\n"
            "in\tRaw/Projects/Log.md\t../Hub.md\tlinks_to\n");
  // Backlinks gather alias, name and Markdown links alike.
  EXPECT_EQ(run({"links", "Raw/Projects/Log.md"}).out,
            "out\tTasks\tRaw/Other/Tasks.md\tlinks_to\n"
            "out\t../Hub.md\tRaw/Hub.md\tlinks_to\n"
            "out\t../Other/Note name.md\tRaw/Other/Note name.md\tlinks_to\n"
            "in\tRaw/Hub.md\tProjects/Log\tlinks_to\n"
            "in\tRaw/Other/Note name.md\tLog\tlinks_to\n");
  EXPECT_EQ(run({"links", "Wiki/Concepts/Scaling.md"}).out,
            "in\tRaw/Hub.md\tChinchilla\tlinks_to\n"
            "in\tRaw/Hub.md\tscaling laws\tlinks_to\n"
            "in\tRaw/Hub.md\tScaling\tlinks_to\n");
  // Only the link no note answers to is unresolved; embeds are not missing
  // notes. The name two notes answer to is named, with the note it goes to.
  EXPECT_EQ(run({"links", "--unresolved"}).out,
            "Retro\t1\tRaw/Hub.md\n"
            "ambiguous\tTasks\tRaw/Other/Tasks.md\tRaw/Projects/Tasks.md\n");
  EXPECT_EQ(run({"links", "--orphans"}).out, "Raw/lonely.md\tLonely\n");
  const std::string graph = run({"links", "--graph", "--json"}).out;
  EXPECT_EQ(graph.find("diagram.png"), std::string::npos) << graph;
  EXPECT_NE(graph.find("{\"from\":\"Raw/Hub.md\",\"to\":\"Raw/Other/Note name.md\"}"), std::string::npos);
  EXPECT_NE(graph.find("\"unresolved\":[{\"name\":\"Retro\""), std::string::npos);
  const std::string audit = run({"audit", "--json"}).out;
  EXPECT_NE(audit.find("\"ambiguous\":[{\"name\":\"Tasks\",\"path\":\"Raw/Other/Tasks.md\",\"also\":[\"Raw/"
                       "Projects/Tasks.md\"],\"notes\":[\"Raw/Projects/Log.md\"]}]"),
            std::string::npos)
      << audit;
}

// A link written before its note exists resolves as soon as the note is
// captured, without reindex --all, and dangles again once the note is gone.
TEST_F(LinksPeopleWrite, DanglingLinksResolveWhenTheirNoteArrives) {
  ASSERT_EQ(run({"reindex"}).status, 0);
  auto captured = run({"note", "Retro"}, "what went well\n");
  ASSERT_EQ(captured.status, 0) << captured.err;
  EXPECT_EQ(run({"links", "--unresolved"}).out,
            "ambiguous\tTasks\tRaw/Other/Tasks.md\tRaw/Projects/Tasks.md\n");
  EXPECT_EQ(run({"links", "Raw/retro.md"}).out, "in\tRaw/Hub.md\tRetro\tlinks_to\n");
  // Removed by hand, the note leaves the link dangling at the next
  // incremental reindex.
  fs::remove(vault / "Raw/retro.md");
  ASSERT_EQ(run({"reindex"}).status, 0);
  EXPECT_EQ(run({"links", "--unresolved"}).out,
            "Retro\t1\tRaw/Hub.md\nambiguous\tTasks\tRaw/Other/Tasks.md\tRaw/Projects/Tasks.md\n");
}

// mv keeps Markdown links and path links leading to the moved note, and
// the moved note's own relative links, working.
TEST_F(LinksPeopleWrite, MoveRewritesMarkdownAndPathLinks) {
  ASSERT_EQ(run({"reindex"}).status, 0);
  auto moved = run({"mv", "Raw/Other/Note name.md", "Wiki/Concepts/Renamed note.md"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(slurp(vault / "Raw/Hub.md").find("[a note with a space](../Wiki/Concepts/Renamed%20note.md)"),
            std::string::npos);
  EXPECT_NE(slurp(vault / "Raw/Projects/Log.md").find("[the note](../../Wiki/Concepts/Renamed%20note.md)"),
            std::string::npos);
  auto tasks = run({"mv", "Raw/Projects/Tasks.md", "Wiki/Concepts/Tasks list.md"});
  ASSERT_EQ(tasks.status, 0) << tasks.err;
  const std::string hub = slurp(vault / "Raw/Hub.md");
  EXPECT_NE(hub.find("[[Wiki/Concepts/Tasks list]]"), std::string::npos) << hub;
  EXPECT_NE(hub.find("[[Wiki/Concepts/Tasks list.md]]"), std::string::npos) << hub;
  // The moved note keeps its title, which another note's stem shares.
  const std::string unresolved =
      "Retro\t1\tRaw/Hub.md\nambiguous\tTasks\tRaw/Other/Tasks.md\tWiki/Concepts/Tasks list.md\n";
  EXPECT_EQ(run({"links", "--unresolved"}).out, unresolved);
  // The moved note's own link to a sibling follows it.
  auto log = run({"mv", "Raw/Projects/Log.md", "Wiki/Concepts/Log.md"});
  ASSERT_EQ(log.status, 0) << log.err;
  EXPECT_NE(slurp(vault / "Wiki/Concepts/Log.md").find("[the hub](../../Raw/Hub.md)"), std::string::npos);
  EXPECT_EQ(run({"links", "--unresolved"}).out, unresolved);
}

}  // namespace
