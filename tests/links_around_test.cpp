// links --graph --around: one note's neighbourhood drawn, run as a user
// would.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
namespace fs = std::filesystem;

namespace {

class LinksAround : public testing_support::VaultTest {
 protected:
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  // hub -> spoke -> far -> farther; two notes titled Spoke; hub cites a
  // missing note.
  void SetUp() override {
    write("Raw/hub.md", "---\ntitle: Hub\n---\n\n[[spoke]] [[Missing Thing]]\n");
    write("Raw/spoke.md", "---\ntitle: Spoke\n---\n\n[[Far]]\n");
    write("Wiki/Concepts/spoke.md", "---\ntitle: Spoke\n---\n\n[[Hub]]\n");
    write("Raw/far.md", "---\ntitle: Far\n---\n\n[[Farther]]\n");
    write("Raw/farther.md", "---\ntitle: Farther\n---\n\nend\n");
    ASSERT_EQ(run_in_vault({"reindex"}).status, 0);
  }
  std::vector<std::string> drawn(std::vector<std::string> args) {
    args.insert(args.begin(), {"links", "--graph", "--json"});
    const ProgramResult r = run_in_vault(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> paths;
    for (auto at = r.out.find("{\"path\":\""); at != std::string::npos;
         at = r.out.find("{\"path\":\"", at + 1)) {
      const auto start = at + 9;
      paths.push_back(r.out.substr(start, r.out.find('"', start) - start));
    }
    return paths;
  }
};

TEST_F(LinksAround, DrawsTheNotesWithinTheDepthEitherWay) {
  using V = std::vector<std::string>;
  // Backlinks count: the concept note links to the hub.
  EXPECT_EQ(drawn({"--around", "Hub"}), (V{"Raw/hub.md", "Raw/spoke.md", "Wiki/Concepts/spoke.md"}));
  EXPECT_EQ(drawn({"--around", "Raw/hub", "--depth", "2"}),
            (V{"Raw/far.md", "Raw/hub.md", "Raw/spoke.md", "Wiki/Concepts/spoke.md"}));
  EXPECT_EQ(drawn({"--around", "farther", "--depth", "0"}), (V{"Raw/farther.md"}));
  // Every format draws it; repeated titles show their folders, and the
  // missing note the hub cites is drawn.
  const auto dot = run_in_vault({"links", "--graph", "--around", "Hub", "--format", "dot"});
  ASSERT_EQ(dot.status, 0) << dot.err;
  EXPECT_TRUE(dot.out.starts_with("digraph \"notes around Hub\" {")) << dot.out;
  for (const char* label :
       {"label=\"Spoke (raw)\"", "label=\"Spoke (concept)\"", "label=\"Missing Thing\""}) {
    EXPECT_NE(dot.out.find(label), std::string::npos) << label << "\n" << dot.out;
  }
  EXPECT_EQ(dot.out.find("Farther"), std::string::npos);
  for (const char* format : {"mermaid", "svg", "html"}) {
    const auto r = run_in_vault({"links", "--graph", "--around", "Hub", "--format", format});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_NE(r.out.find("Spoke (concept)"), std::string::npos) << format;
  }
}

TEST_F(LinksAround, Refusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--around", "Hub"},
       2,
       "vorna-quelm: --around draws a note's neighbourhood in the link graph — add --graph\n"},
      {{"--graph", "--depth", "2"},
       2,
       "vorna-quelm: --depth says how far --around reaches — add --around <note>\n"},
      {{"--graph", "--around", "Hub", "--folder", "raw"},
       2,
       "vorna-quelm: --around and --folder each choose the notes to draw — give one\n"},
      {{"--graph", "--around", "Hub", "--depth", "two"},
       2,
       "vorna-quelm: --depth takes a whole number of links, such as 2, got \"two\"\n"},
      {{"--graph", "--around", "Hub", "--depth", "-1"},
       2,
       "vorna-quelm: --depth takes a whole number of links, such as 2, got \"-1\"\n"},
      {{"--graph", "--around", "spoke"},
       2,
       "vorna-quelm: \"spoke\" names 2 notes — give one of their "
       "paths:\nRaw/spoke.md\nWiki/Concepts/spoke.md\n"},
      {{"--graph", "--around", "Nowhere"},
       1,
       "vorna-quelm: no vault note at \"Nowhere\": run `vorna quelm list` to see what exists, or `vorna "
       "quelm "
       "search <query>` to find it\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "links");
    const auto r = run_in_vault(args);
    EXPECT_EQ(r.status, c.status) << args[2];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
