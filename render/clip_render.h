#pragma once
// A clip as the clip verbs and quelm-clip print it.
#include "clip/pipeline.h"
#include "util/json.h"

namespace render {

// The JSON object: the eight texts (empty ones as "") then "credibility".
util::Json clip_to_json(const clip::ClipResult& result);

}  // namespace render
