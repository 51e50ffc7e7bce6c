#pragma once
// Whether a shared library is mapped into the test's own process, from
// /proc/self/maps (Linux only), for tests of libraries loaded on first use.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

// Whether a library whose path holds `name` is mapped into this process.
inline bool library_mapped(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(name) != std::string::npos;
}

}  // namespace testing_support
