/*
 * Reports the clip command as unavailable and always fails.
 */
#include "clip/quelm_clip.h"

#include <cstdio>

namespace clip {

int quelm_clip_main(const std::vector<std::string>&) {
  std::fputs("quelm-clip: not available yet in this build\n", stderr);
  return 1;
}

}  // namespace clip
