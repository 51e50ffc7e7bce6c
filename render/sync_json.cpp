/*
 * Writes a sync result as JSON: the commit and pull lists, the push count, and one object per
 * conflict.
 */
#include "render/sync_json.h"

namespace render {

util::Json sync_json(const app::SyncResult& result) {
  util::Json j = util::Json::object();
  j["committed"] = result.committed;
  j["pulled"] = result.pulled;
  j["pushed"] = result.pushed;
  util::Json conflicts = util::Json::array();
  for (const auto& c : result.conflicts) {
    util::Json o = util::Json::object();
    o["path"] = c.path;
    // An empty copy path is written as null.
    o["copy"] = c.copy.empty() ? util::Json(nullptr) : util::Json(c.copy);
    conflicts.push_back(std::move(o));
  }
  j["conflicts"] = std::move(conflicts);
  return j;
}

}  // namespace render
