#pragma once
// Fuzzy matching for completion and symbol lists: the typed characters must
// appear in the candidate in order (ASCII case ignored); a match scores
// higher when it starts the candidate, starts words or runs unbroken.
// Completion after `[[` scores only names with a word starting with the
// first letter typed (lsp_server/name_index.h).
#include <optional>
#include <string_view>

namespace lsp_server {

// The score of the candidate for what was typed (higher is better); nothing
// when it does not match. Everything matches an empty query, scoring 0.
std::optional<int> fuzzy_score(std::string_view typed, std::string_view candidate);
// The same for a candidate already folded to ASCII lower case (faster).
std::optional<int> folded_fuzzy_score(std::string_view typed, std::string_view folded);

}  // namespace lsp_server
