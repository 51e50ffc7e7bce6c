#include "lsp_server/name_index.h"

#include <gtest/gtest.h>

#include "lsp_server/fuzzy.h"

namespace lsp_server {
namespace {

std::vector<std::uint32_t> notes_starting(const NameIndex& index, char c) {
  std::vector<std::uint32_t> out;
  for (const NameIndex::Name& n : index.starting(c)) out.push_back(n.note * 10 + n.part);
  return out;
}

TEST(NameIndex, FindsNamesByTheFirstLetterOfAnyWordOnce) {
  NameIndex index;
  index.add("Target Note", 0, 0);
  index.add("Raw/target-notes.v2", 0, 1);
  index.add("\xC3\xA9t\xC3\xA9 tot", 1, 0);
  index.add("", 2, 0);
  // "t" starts words of all three names, each listed once, in the order added.
  EXPECT_EQ(notes_starting(index, 't'), (std::vector<std::uint32_t>{0, 1, 10}));
  EXPECT_EQ(notes_starting(index, 'T'), notes_starting(index, 't'));
  EXPECT_EQ(notes_starting(index, 'n'), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(notes_starting(index, 'v'), (std::vector<std::uint32_t>{1}));
  // Inside a word is no start: "a" of "Target", "o" of "Note".
  EXPECT_TRUE(notes_starting(index, 'a').empty());
  EXPECT_TRUE(notes_starting(index, 'o').empty());
  // A name starting beyond ASCII is found by its first byte.
  EXPECT_EQ(notes_starting(index, '\xC3'), (std::vector<std::uint32_t>{10}));
  // The mask says which letters a name lacks: "été tot" has no "n".
  const std::uint64_t tn = NameIndex::letter_mask("TN");
  for (const NameIndex::Name& n : index.starting('t')) EXPECT_EQ((tn & ~n.letters) == 0, n.note == 0);
  // The folded text scores as the name itself does.
  for (const NameIndex::Name& n : index.starting('t')) {
    const std::string_view folded = index.folded(n);
    EXPECT_EQ(folded.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string_view::npos);
    for (const char* typed : {"", "t", "TN", "tnt", "Rt", "v2", "zz", "\xC3\xA9t"}) {
      const std::string original = n.note == 0 && n.part == 0 ? "Target Note"
                                   : n.note == 0              ? "Raw/target-notes.v2"
                                                              : "\xC3\xA9t\xC3\xA9 tot";
      EXPECT_EQ(folded_fuzzy_score(typed, folded), fuzzy_score(typed, original))
          << typed << " in " << original;
    }
  }
  index.clear();
  EXPECT_TRUE(notes_starting(index, 't').empty());
}

}  // namespace
}  // namespace lsp_server
