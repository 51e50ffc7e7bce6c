#pragma once
// A headless Chromium for tests that open a drawn page: scripts run, the DOM
// can be dumped and the page photographed. Nothing is fetched; the profile
// lives where the caller says.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/program.h"

namespace testing_support {

// The installed browser, or an empty path when there is none.
inline std::filesystem::path chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"}) {
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

// Runs the browser headless at 1200x800 with `args` after its own options.
inline ProgramResult browse(const std::filesystem::path& browser, const std::filesystem::path& profile,
                            const std::vector<std::string>& args) {
  ProgramRun r;
  r.program = browser.string();
  r.args = {"--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--hide-scrollbars",
            "--window-size=1200,800",
            "--user-data-dir=" + profile.string()};
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.timeout = std::chrono::seconds(90);
  return run_program(r);
}

}  // namespace testing_support
