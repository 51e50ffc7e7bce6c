/*
 * Builds the JSON that the index verbs return, with one object per result and a fixed set of keys.
 * Paths, titles and link names go through secrets::shown. Snippets, tags, frontmatter, read text,
 * tag names and the other fields are written as they stand. doctor_json instead writes its paths
 * through util::display_path.
 */
#include "render/results.h"

#include "secrets/names.h"
#include "util/fs.h"
#include "util/unicode.h"

namespace render {

using util::Json;

Json hits_json(const std::vector<store::Hit>& hits) {
  Json arr = Json::array();
  for (const auto& h : hits) {
    Json j = Json::object();
    j["path"] = secrets::shown(h.path);
    j["title"] = secrets::shown(h.title);
    j["folder"] = h.folder;
    j["snippet"] = h.snippet;
    arr.push_back(std::move(j));
  }
  return arr;
}

Json notes_json(const std::vector<notefile::Note>& notes) {
  Json arr = Json::array();
  for (const auto& n : notes) {
    Json j = Json::object();
    j["path"] = secrets::shown(n.path);
    j["folder"] = n.folder;
    j["title"] = secrets::shown(n.title);
    j["note_type"] = n.note_type;
    j["source_url"] = n.source_url;
    j["tags"] = n.tags;
    j["status"] = n.status;
    j["credibility"] = n.credibility;
    j["frontmatter_json"] = n.frontmatter_json;
    j["mtime"] = n.mtime;
    j["size"] = n.size;
    j["created_at"] = n.created_at;
    arr.push_back(std::move(j));
  }
  return arr;
}

Json read_json(const app::ReadResult& read) {
  Json j = Json::object();
  j["path"] = secrets::shown(read.path);
  j["text"] = read.text;
  return j;
}

Json tags_json(const std::vector<store::TagCount>& counts) {
  Json arr = Json::array();
  for (const auto& c : counts) {
    Json o = Json::object();
    o["tag"] = c.tag;
    o["notes"] = c.notes;
    arr.push_back(std::move(o));
  }
  return arr;
}

Json note_links_json(const app::NoteLinksResult& found) {
  Json j = Json::object();
  j["path"] = secrets::shown(found.path);
  Json outgoing = Json::array();
  for (const auto& l : found.links.outgoing) {
    Json o = Json::object();
    o["name"] = secrets::shown(l.name);
    // An outgoing link with an empty path is written as null rather than "".
    o["path"] = l.path.empty() ? Json(nullptr) : Json(secrets::shown(l.path));
    o["kind"] = l.kind;
    outgoing.push_back(std::move(o));
  }
  Json backlinks = Json::array();
  for (const auto& l : found.links.backlinks) {
    Json o = Json::object();
    // Both the path and the name of a backlink go through secrets::shown.
    o["path"] = secrets::shown(l.path);
    o["name"] = secrets::shown(l.name);
    o["kind"] = l.kind;
    backlinks.push_back(std::move(o));
  }
  j["outgoing"] = std::move(outgoing);
  j["backlinks"] = std::move(backlinks);
  return j;
}

Json orphans_json(const std::vector<store::OrphanNote>& notes) {
  Json arr = Json::array();
  for (const auto& n : notes) {
    Json o = Json::object();
    o["path"] = secrets::shown(n.path);
    o["title"] = secrets::shown(n.title);
    arr.push_back(std::move(o));
  }
  return arr;
}

Json doctor_json(const app::DoctorResult& d) {
  const auto& health = d.health;
  Json j = Json::object();
  // Vault and index paths go through util::display_path, not secrets::shown.
  j["vault_root"] = util::display_path(d.vault_root);
  j["vault_root_exists"] = health.root_exists;
  j["scaffolded"] = health.scaffolded;
  j["index_path"] = util::display_path(d.index_path);
  j["index_exists"] = health.index_exists;
  j["notes_on_disk"] = health.notes_on_disk;
  j["notes_indexed"] = health.notes_indexed;
  // Drift comes from health.drift() at write time rather than from a stored field.
  j["drift"] = health.drift();
  // With no index error recorded this is null.
  j["index_error"] = health.index_error ? Json(*health.index_error) : Json(nullptr);
  return j;
}

}  // namespace render
