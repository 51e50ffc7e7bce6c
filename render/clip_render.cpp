/*
 * Copies a ClipResult's nine fields into a JSON object in a fixed order, credibility last, and
 * writes empty texts as "".
 */
#include "render/clip_render.h"

namespace render {

util::Json clip_to_json(const clip::ClipResult& r) {
  util::Json j = util::Json::object();
  j["title"] = r.title;
  j["markdown"] = r.markdown;
  j["source_url"] = r.source_url;
  j["description"] = r.description;
  j["author"] = r.author;
  j["published"] = r.published;
  j["image"] = r.image;
  j["site_name"] = r.site_name;
  j["credibility"] = r.credibility;
  return j;
}

}  // namespace render
