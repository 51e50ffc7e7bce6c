#pragma once
// One pass over a text with every pattern of the redaction table at once,
// before the patterns run one by one: most texts hold no secret, and a
// text none of the patterns matches anywhere is left as it is.
#include <string_view>

namespace secrets {

// False when no pattern of the table matches anywhere in the text (then
// redacting it changes nothing); true when one may.
bool may_hold_secret(std::string_view text);

}  // namespace secrets
