/*
 * Checks notes_diagram on small hand-built graphs. note() makes a GraphNote with no tags, and
 * labels() reads the node labels in node order, which is the notes in order followed by the
 * dangling targets.
 */
#include "render/links_graph.h"

#include <gtest/gtest.h>

namespace {

store::GraphNote note(std::string path, std::string title, std::string folder) {
  return {.path = std::move(path), .title = std::move(title), .folder = std::move(folder), .tags = {}};
}

std::vector<std::string> labels(const draw::Diagram& d) {
  std::vector<std::string> out;
  for (const auto& n : d.nodes) out.push_back(n.label);
  return out;
}

TEST(NotesDiagram, RepeatedTitlesAreToldApartByFolderElsePath) {
  store::LinkGraph g;
  // Traced: "Other" appears three times, and raw is unique while concept repeats, giving "(raw)"
  // and then the two paths. The two "untitled.md" notes differ in folder, so each gets its folder.
  // "Alone" stays plain.
  g.notes = {note("Raw/other.md", "Other", "raw"),
             note("Wiki/Concepts/other.md", "Other", "concept"),
             note("Wiki/Concepts/deep/other.md", "Other", "concept"),
             note("Raw/alone.md", "Alone", "raw"),
             note("Raw/untitled.md", "", "raw"),
             note("Wiki/Concepts/untitled.md", "", "concept")};
  // The dangling node is labelled "Alone" too, yet the note keeps its plain label, because only
  // notes are compared.
  g.dangling = {{"Alone", {"Raw/other.md"}}};  // a missing note's name is not a title
  EXPECT_EQ(labels(render::notes_diagram(g, std::nullopt)),
            (std::vector<std::string>{"Other (raw)", "Other (Wiki/Concepts/other.md)",
                                      "Other (Wiki/Concepts/deep/other.md)", "Alone", "untitled.md (raw)",
                                      "untitled.md (concept)", "Alone"}));
}

TEST(NotesDiagram, TitleSaysWhatIsDrawn) {
  store::LinkGraph g;
  g.notes = {note("Raw/a.md", "Alpha", "raw")};
  EXPECT_EQ(render::notes_diagram(g, std::nullopt).title, "notes");
  EXPECT_EQ(render::notes_diagram(g, notefile::Folder::Raw).title, "notes in raw and what they link to");
  // A note passed as `around` sets the title from its label.
  EXPECT_EQ(render::notes_diagram(g, std::nullopt, &g.notes[0]).title, "notes around Alpha");
}

}  // namespace
