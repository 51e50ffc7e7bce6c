#pragma once
// The older single-purpose clip command, run when the program is started
// under the name quelm-clip: its own argument grammar, messages, exit
// statuses and Markdown form. It never touches the vault.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Arguments after the program name in; exit status (0, 1 or 2) out.
int quelm_clip_main(const std::vector<std::string>& args);

// A text made safe as a one-line header value: wrapped in double quotes,
// inner double quotes escaped, when it holds ":" or starts with "[" or a
// double quote; otherwise unchanged.
std::string yaml_escape(std::string_view text);

}  // namespace cli
