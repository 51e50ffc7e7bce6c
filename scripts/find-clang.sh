# Sourced by the sanitizer and fuzzing scripts: find_clang prints the clang++
# to build with ($CXX when set, else the newest one installed), or nothing.
# libstdc++'s std::expected needs a clang that implements C++20 concepts fully.
find_clang() {
  if [[ -n "${CXX:-}" ]]; then echo "$CXX"; return; fi
  local c
  for c in clang++-21 clang++-20 clang++-19 clang++-18 clang++-17; do
    command -v "$c" >/dev/null && { echo "$c"; return; }
  done
  if command -v brew >/dev/null && [[ -x "$(brew --prefix llvm 2>/dev/null)/bin/clang++" ]]; then
    echo "$(brew --prefix llvm)/bin/clang++"; return
  fi
  if command -v clang++ >/dev/null; then echo clang++; fi
}
