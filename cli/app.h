#pragma once
// Process entry and verb dispatch.
#include <string_view>

#include "cli/fail.h"

namespace cli {

extern const std::string_view kDescription;  // without a line feed

// The verb mode: arguments after the program name in, exit status out.
int run(const Args& args);

// main's choice: the older clip mode when the program's file name is
// exactly quelm-clip.
bool is_quelm_clip_name(std::string_view program_name);

}  // namespace cli
