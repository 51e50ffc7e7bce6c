#pragma once
// The older single-purpose clip command, run when the program is started
// under the name quelm-clip. It prints its own output.
#include <string>
#include <vector>

namespace clip {

// Arguments after the program name in; exit status out.
int quelm_clip_main(const std::vector<std::string>& args);

}  // namespace clip
