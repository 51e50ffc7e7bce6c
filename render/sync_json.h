#pragma once
// The JSON of a sync, as `sync --json` prints it.
#include "app/sync.h"
#include "util/json.h"

namespace render {

// {"committed":[path],"pulled":[path],"pushed":N,"conflicts":[{"path","copy"|null}]}
// copy is null where one side's edit was kept against the other's delete.
[[nodiscard]] util::Json sync_json(const app::SyncResult& result);

}  // namespace render
