#pragma once
// Fuzzy matching for completion and symbol lists: the typed characters must
// appear in the candidate in order (ASCII case ignored); a match scores
// higher when it starts the candidate, starts words or runs unbroken.
#include <optional>
#include <string_view>

namespace lsp_server {

// The score of the candidate for what was typed (higher is better); nothing
// when it does not match. Everything matches an empty query, scoring 0.
std::optional<int> fuzzy_score(std::string_view typed, std::string_view candidate);

}  // namespace lsp_server
