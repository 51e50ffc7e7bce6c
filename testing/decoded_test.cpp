// The readers the secret tests look through: a decoder that missed an
// escape would let a secret written in disguise pass those tests unseen.
#include "testing/decoded.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Decoded, UndoesEveryEscapeAWriterMayAdd) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ghp\\_abc\\*x", "ghp_abc*x"},  // Markdown escapes
      {"a\\b", "a\\b"},  // a backslash before a letter stays
      {"%41%6b%zz%4", "Ak%zz%4"},  // percent-escapes; broken ones stay
      {"&#65;&#x6B;&#X5f;&#95;", "Ak__"},  // numeric references of ASCII
      {"&#0;&#128;&#;&#65", "&#0;&#128;&#;&#65"},  // not ASCII, or not closed
      {"&amp;&lt;&gt;&quot;&lowbar;&nbsp;", "&<>\"_&nbsp;"},  // named ones a writer uses
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing_support::decoded(c.in), c.out) << c.in;
}

TEST(Decoded, SearchableAlsoDropsInvisiblesFoldsWidthAndCase) {
  // Soft hyphen, zero-width space, joiners, word joiner, byte-order mark.
  EXPECT_EQ(testing_support::searchable("A\xC2\xAD"
                                        "B\xE2\x80\x8B"
                                        "C\xE2\x80\x8C"
                                        "D\xE2\x80\x8D"
                                        "E\xE2\x81\xA0"
                                        "F\xEF\xBB\xBF"
                                        "G"),
            "abcdefg");
  // Full-width A, z and ! fold; other characters of that block stay.
  EXPECT_EQ(testing_support::searchable("\xEF\xBC\xA1\xEF\xBD\x9A\xEF\xBC\x81\xEF\xBD\xA1"),
            "az!\xEF\xBD\xA1");
  // Escapes are undone first, so an escaped invisible is dropped too.
  EXPECT_EQ(testing_support::searchable("K%E2%80%8BEY\\_X"), "key_x");
}

}  // namespace
