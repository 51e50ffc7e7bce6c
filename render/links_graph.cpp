/*
 * Turns a store::LinkGraph into a draw::Diagram or into JSON, and redacts a graph's texts in
 * place. notes_diagram works out every note's label first, then registers the folder groups in
 * kFolders order, adds one node per note keyed by its path, and links those nodes by looking the
 * paths up in b.nodes(). It then adds one grey group holding a node for each dangling target, with
 * edges from whichever citing notes were drawn. link_graph_json writes note and link fields as
 * they stand and only the unresolved part goes through secrets::shown, so a caller wanting the
 * rest redacted runs redact_graph on the graph first.
 */
#include "render/links_graph.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draw/builder.h"
#include "secrets/names.h"
#include "secrets/redact.h"

namespace render {

namespace {

// Dangling targets are keyed apart from note paths, which always begin
// with a folder's directory.
const std::string kMissing = "missing:";

std::string tag_list(const std::vector<std::string>& tags) {
  std::string out;
  // Each tag after the first gets ", " in front, so {"a","b"} gives "a, b" and an empty list gives
  // "".
  for (const auto& t : tags) out += (out.empty() ? "" : ", ") + t;
  return out;
}

std::string label_of(const store::GraphNote& n) {
  if (!n.title.empty()) return n.title;
  // With no title the label is the last path component, so "Raw/untitled.md" gives "untitled.md";
  // a path with no slash is used whole.
  const auto slash = n.path.rfind('/');
  return slash == std::string::npos ? n.path : n.path.substr(slash + 1);
}

// Each note's label, told apart where titles repeat: the folder added
// when that is enough, else the path.
std::vector<std::string> labels_of(const std::vector<store::GraphNote>& notes) {
  std::vector<std::string> labels;
  // Maps each label to the indices of the notes that bear it, so only labels with two or more
  // notes get a suffix.
  std::map<std::string, std::vector<std::size_t>> by_label;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    labels.push_back(label_of(notes[i]));
    by_label[labels.back()].push_back(i);
  }
  for (const auto& [label, same] : by_label) {
    if (same.size() < 2) continue;
    // Counts the folders within one repeated label: a note alone in its folder gets "(folder)",
    // the others get "(path)". With "Other" in raw, concept and concept, the raw note gets "(raw)"
    // and both concept notes get their paths.
    std::map<std::string_view, int> folders;
    for (const std::size_t i : same) ++folders[notes[i].folder];
    for (const std::size_t i : same) {
      labels[i] += " (" + (folders[notes[i].folder] == 1 ? notes[i].folder : notes[i].path) + ")";
    }
  }
  return labels;
}

}  // namespace

draw::Diagram notes_diagram(const store::LinkGraph& g, std::optional<notefile::Folder> folder,
                            const store::GraphNote* around) {
  // Runs parallel to g.notes: labels[i] belongs to g.notes[i].
  const std::vector<std::string> labels = labels_of(g.notes);
  std::string title = "notes";
  // A neighbourhood title wins over a folder title when both are given.
  if (around) {
    title = "notes around " + label_of(*around);
  } else if (folder) {
    title = "notes in " + std::string(notefile::type_word(*folder)) + " and what they link to";
  }
  draw::Builder b(title);
  // Registering every folder before any note fixes each folder's group position, whatever folders
  // the notes happen to use.
  for (const notefile::Folder f : notefile::kFolders) b.group(std::string(notefile::type_word(f)), "");
  for (std::size_t i = 0; i < g.notes.size(); ++i) {
    const store::GraphNote& n = g.notes[i];
    std::vector<std::pair<std::string, std::string>> details{{"path", n.path}, {"folder", n.folder}};
    if (!n.tags.empty()) details.emplace_back("tags", tag_list(n.tags));
    // The path is the node's key, which the edge loops below look up.
    b.node(n.path, labels[i], b.group(n.folder, ""), std::move(details));
  }
  for (const store::NoteEdge& e : g.edges) {
    const auto from = b.nodes().find(e.from);
    const auto to = b.nodes().find(e.to);
    // Drops an edge when either end is not a drawn note.
    if (from != b.nodes().end() && to != b.nodes().end())
      b.diagram().edges.push_back({from->second, to->second, ""});
  }
  const std::size_t missing = b.group("not found", "#9ca3af");
  for (const store::DanglingTarget& t : g.dangling) {
    // The "missing:" prefix keeps a dangling name from colliding with a note path key. The label
    // is the bare name, and labels_of never sees it, so it can repeat a note's title.
    const std::size_t target = b.node(
        kMissing + t.name, t.name, missing,
        {{"linked from", std::to_string(t.notes.size()) + (t.notes.size() == 1 ? " note" : " notes")}});
    b.diagram().nodes[target].apart = true;
    for (const std::string& path : t.notes) {
      const auto from = b.nodes().find(path);
      // A citing note that is absent from the drawing gets no edge.
      if (from != b.nodes().end()) b.diagram().edges.push_back({from->second, target, ""});
    }
  }
  // Moves the diagram out of the builder, which is not used again.
  return std::move(b.diagram());
}

util::Json dangling_json(const std::vector<store::DanglingTarget>& targets) {
  util::Json arr = util::Json::array();
  for (const auto& t : targets) {
    util::Json o = util::Json::object();
    // The name and each citing path go through secrets::shown, while count is the number of citing
    // notes.
    o["name"] = secrets::shown(t.name);
    o["count"] = t.notes.size();
    util::Json notes = util::Json::array();
    for (const auto& n : t.notes) notes.push_back(secrets::shown(n));
    o["notes"] = std::move(notes);
    arr.push_back(std::move(o));
  }
  return arr;
}

util::Json ambiguous_json(const std::vector<store::AmbiguousTarget>& targets) {
  util::Json arr = util::Json::array();
  for (const auto& t : targets) {
    util::Json o = util::Json::object();
    o["name"] = t.name;
    o["path"] = t.path;
    o["also"] = t.also;
    o["notes"] = t.notes;
    arr.push_back(std::move(o));
  }
  return arr;
}

util::Json link_graph_json(const store::LinkGraph& g) {
  util::Json notes = util::Json::array();
  for (const auto& n : g.notes) {
    util::Json o = util::Json::object();
    o["path"] = n.path;
    o["title"] = n.title;
    o["folder"] = n.folder;
    o["tags"] = n.tags;
    notes.push_back(std::move(o));
  }
  util::Json links = util::Json::array();
  for (const auto& e : g.edges) {
    util::Json o = util::Json::object();
    o["from"] = e.from;
    o["to"] = e.to;
    links.push_back(std::move(o));
  }
  util::Json j = util::Json::object();
  j["notes"] = std::move(notes);
  j["links"] = std::move(links);
  // The unresolved entries go through dangling_json, so their names and paths are shown redacted
  // even when the rest of the graph is not.
  j["unresolved"] = dangling_json(g.dangling);
  return j;
}

void redact_graph(store::LinkGraph& g) {
  const secrets::SecretRedactor redactor;
  // One redactor rewrites every text in place.
  const auto clean = [&](std::string& text) { text = redactor.redact(text).text; };
  for (auto& n : g.notes) {
    clean(n.path);
    clean(n.title);
    for (auto& t : n.tags) clean(t);
  }
  // Edge ends and citing paths go through the same rewriting as the note paths they name, so
  // notes_diagram's lookups by path can still find the nodes.
  for (auto& e : g.edges) {
    clean(e.from);
    clean(e.to);
  }
  for (auto& t : g.dangling) {
    clean(t.name);
    for (auto& n : t.notes) clean(n);
  }
}

}  // namespace render
