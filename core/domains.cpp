/*
 * Looks up legend entries by exact key with a linear scan, and joins every legend key, in legend
 * order, into one roster string.
 */
#include "core/domains.h"

namespace core {

std::optional<DomainSpec> spec(std::string_view key) {
  for (const DomainSpec& d : kDomainLegend) {
    if (d.key == key) return d;
  }
  return std::nullopt;
}

std::string roster() {
  std::string out;
  for (const DomainSpec& d : kDomainLegend) {
    if (!out.empty()) out += ", ";
    out += d.key;
  }
  return out;
}

}  // namespace core
