#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/quelm_clip_mode.h"
#include "notefile/date.h"

int main(int argc, char** argv) {
  // The local offset must be read before any thread can exist.
  notefile::init();
  const std::string program = argc > 0 && argv[0] ? argv[0] : "";
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (cli::is_quelm_clip_name(program)) return cli::quelm_clip_main(args);
  return cli::run(args);
}
