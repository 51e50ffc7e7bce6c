#pragma once
// What the index knows about links between notes: one note's outgoing links
// and backlinks, the vault's dangling links and its orphan notes. A stored
// link counts as resolved when its target path is a note the index holds,
// or a file (an embed or attachment, whose path does not end in ".md").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/error.h"
#include "notefile/folder.h"
#include "store/index.h"

namespace store {

// The path the index uses for an existing note named by a user: the note's
// canonical path relative to the canonical vault root, with forward
// slashes. Fails as read_note does (Escapes, NotFound, NoVault).
[[nodiscard]] notefile::Result<std::string> indexed_path(const std::filesystem::path& root,
                                                         std::string_view rel);

struct OutgoingLink {
  std::string name;  // the target as written
  std::string path;  // the note (or, for an embed, the file) it resolves to; empty when unresolved
  std::string kind;  // "links_to" or "supersedes"
};

struct Backlink {
  std::string path;  // the linking note
  std::string name;  // the target as the linking note wrote it
  std::string kind;
};

struct NoteLinks {
  std::vector<OutgoingLink> outgoing;  // in the order the note holds them
  std::vector<Backlink> backlinks;  // by linking path, then link order
};

[[nodiscard]] notefile::Result<NoteLinks> note_links(Index& index, std::string_view path);

// One dangling target: every link whose name has the same link key, with
// the notes holding one (by path).
struct DanglingTarget {
  std::string name;  // the spelling most notes use (byte order breaks ties)
  std::vector<std::string> notes;
};

// Every unresolved target held by notes in the folder (all notes when none),
// most-cited first, then by name.
[[nodiscard]] notefile::Result<std::vector<DanglingTarget>> dangling_targets(
    Index& index, std::optional<notefile::Folder> folder);

struct OrphanNote {
  std::string path;
  std::string title;
};

// Notes with no link out (resolved or not) and no link in from another
// note; a note's links to itself do not count. By path.
[[nodiscard]] notefile::Result<std::vector<OrphanNote>> orphan_notes(Index& index,
                                                                     std::optional<notefile::Folder> folder);

struct GraphNote {
  std::string path;
  std::string title;
  std::string folder;  // the index's folder word
  std::vector<std::string> tags;
};

// A resolved link between two different notes.
struct NoteEdge {
  std::string from;  // paths
  std::string to;
};

// The notes of the folder (all notes when none) and the notes they link to,
// by path; each resolved link between two of them once, by source then
// target (a note's links to itself left out); and the unresolved targets of
// the folder's notes as dangling_targets gives them.
struct LinkGraph {
  std::vector<GraphNote> notes;
  std::vector<NoteEdge> edges;
  std::vector<DanglingTarget> dangling;
};

[[nodiscard]] notefile::Result<LinkGraph> link_graph(Index& index, std::optional<notefile::Folder> folder);

}  // namespace store
