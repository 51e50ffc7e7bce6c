#pragma once
// Bytes as lower-case hexadecimal digits, two to a byte.
#include <span>
#include <string>

namespace util {

inline void append_hex(std::span<const unsigned char> bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

inline std::string hex(std::span<const unsigned char> bytes) {
  std::string out;
  append_hex(bytes, out);
  return out;
}

}  // namespace util
