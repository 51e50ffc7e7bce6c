// Prints the redactor's patterns, one a line, for `rg -f`: the floor the
// benchmark runs beside `audit` searches with the same expressions.
#include <re2/re2.h>

#include <cstdio>

#include "secrets/redact.h"

int main() {
  for (const auto& p : secrets::patterns()) {
    if (p.regex) std::printf("%s\n", p.regex->pattern().c_str());
  }
  return 0;
}
