/*
 * Defines parse_stamp so that every text yields no stamp.
 */
#include "vault/date.h"

namespace vault {

std::optional<double> parse_stamp(std::string_view) { return std::nullopt; }

}  // namespace vault
