#pragma once
// The indexed words nearest to the words of a query that found nothing, for
// a hint: read from the full-text table's vocabulary (through an fts5vocab
// table in the connection's temporary schema, so the file is not changed).
#include <string>
#include <vector>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

struct Suggestion {
  std::string term;  // as the query has it
  std::vector<std::string> words;  // nearest first, at most three
};

// For each term no indexed word starts with, the indexed words with the
// same first character within a small edit distance (one for terms of up to four characters, two beyond),
// nearest first, then the most used. Terms with CJK text are passed over.
[[nodiscard]] notefile::Result<std::vector<Suggestion>> nearest_words(Index& index,
                                                                      const std::vector<std::string>& terms);

}  // namespace store
