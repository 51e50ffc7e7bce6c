#pragma once
// What a long operation tells its caller while it runs: warnings (without
// the program prefix) and progress. A front end decides where they go.
#include <functional>
#include <string>

#include "store/reindex.h"

namespace app {

using Warn = std::function<void(const std::string& message)>;

struct Notices {
  Warn warn = [](const std::string&) {};
  store::PhaseProgress progress;  // may be empty
};

}  // namespace app
