// Tags written in bodies, nested tags, the search operators and words
// inside CJK sentences, as the index stores and finds them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "store/cjk_text.h"
#include "store/index.h"
#include "store/reindex.h"
#include "store/search_syntax.h"
#include "store/tags_query.h"
#include "store/word_suggestions.h"
#include "testing/temp_dir.h"

namespace store {

namespace fs = std::filesystem;
namespace {

using Paths = std::vector<std::string>;

// Builds a note whose `tags` is the header value as written ("" for none) and whose modified and
// created times are both `mtime`; the other fields are fixed.
notefile::Note note(const std::string& path, const std::string& tags, double mtime) {
  notefile::Note n;
  n.path = path;
  n.folder = "raw";
  n.title = "T " + path;
  n.note_type = "raw";
  n.status = "active";
  n.frontmatter_json = "{}";
  n.mtime = mtime;
  n.created_at = mtime;
  n.tags = tags;
  return n;
}

class TagSearchTest : public ::testing::Test {
 protected:
  testing_support::TempDir tmp;
  fs::path db_path = tmp.path / "index.db";
  // The index is opened on a file, not in memory, so column() can read the same tables through a
  // second raw connection.
  Index idx = std::move(*Index::open(db_path));
  // Grows by one per put(), so a rewrite always carries a later modification time.
  double mtime = 1;

  void put(const std::string& path, const std::string& tags, const std::string& body) {
    ASSERT_TRUE(idx.upsert(note(path, tags, mtime++), {}, body));
  }
  // Lists up to 100 notes through a filter with its first member unset and the given tags; sorting
  // makes the comparison independent of the index's order.
  Paths listed(std::vector<std::string> tags) {
    auto notes = idx.list(NoteFilter{std::nullopt, std::move(tags)}, 100);
    EXPECT_TRUE(notes);
    Paths out;
    for (const auto& n : *notes) out.push_back(n.path);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Searches for up to 100 hits, printing the error if the search fails.
  Paths found(std::string_view query, QuerySyntax syntax, NoteFilter filter = {}) {
    auto hits = idx.search(query, 100, filter, syntax);
    EXPECT_TRUE(hits) << (hits ? "" : hits.error().display());
    Paths out;
    for (const auto& h : *hits) out.push_back(h.path);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads the first column of every row straight from the file, bypassing Index.
  std::vector<std::string> column(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
};

// Header and body tags filter alike. `projects` is not below `project`, a dot does not nest, a tag
// in backticks is not taken, a header item `#ml` counts as `ml`, and all filter tags must match.
TEST_F(TagSearchTest, BodyAndHeaderTagsFilterListAndSearchWithNesting) {
  put("Raw/a.md", "project/alpha", "plan");
  put("Raw/b.md", "", "plan with #project/beta and #stage.seed");
  put("Raw/c.md", "projects", "plan #ml");
  put("Raw/d.md", "#ml", "plan `#project` in code");
  const std::vector<std::pair<std::vector<std::string>, Paths>> cases = {
      {{"project"}, {"Raw/a.md", "Raw/b.md"}},
      {{"project/beta"}, {"Raw/b.md"}},
      {{"stage.seed"}, {"Raw/b.md"}},
      {{"stage"}, {}},
      {{"ml"}, {"Raw/c.md", "Raw/d.md"}},
      {{"project", "stage.seed"}, {"Raw/b.md"}},
      {{"proj"}, {}},
  };
  // Every body holds `plan`, so in the search the tag filter alone decides the hits.
  for (const auto& [tags, want] : cases) {
    EXPECT_EQ(listed(tags), want) << tags[0];
    EXPECT_EQ(found("plan", QuerySyntax::words, {std::nullopt, tags}), want) << tags[0];
  }
  // The header's column stays as the header has it.
  EXPECT_EQ(column("SELECT tags FROM vault_notes WHERE path = 'Raw/b.md'"), std::vector<std::string>{""});
}

TEST_F(TagSearchTest, RewritingOrRemovingANoteReplacesItsBodyTags) {
  put("Raw/a.md", "", "#old and #kept");
  put("Raw/b.md", "", "#other");
  put("Raw/a.md", "", "#new and #kept");
  EXPECT_EQ(listed({"old"}), Paths{});
  EXPECT_EQ(listed({"new"}), Paths{"Raw/a.md"});
  ASSERT_TRUE(idx.remove("Raw/a.md"));
  EXPECT_EQ(column("SELECT path || ' ' || tag FROM vault_inline_tags"),
            std::vector<std::string>{"Raw/b.md other"});
}

// Worked numbers: a's header names ml, so its body #ml adds nothing. b's header item `#ml` is
// counted under that spelling and covers its body #ml. c's doubled #fresh counts once. Ties sort
// by bytes, `#` before letters.
TEST_F(TagSearchTest, TagCountsTakeEachNotesHeaderAndBodyTagsOnce) {
  put("Raw/a.md", "ml, deep", "#ml again and #fresh");
  put("Raw/b.md", "#ml", "#ml");
  put("Raw/c.md", "", "#fresh #fresh");
  auto counts = tag_counts(idx);
  ASSERT_TRUE(counts);
  std::vector<std::string> got;
  for (const auto& c : *counts) got.push_back(c.tag + "=" + std::to_string(c.notes));
  EXPECT_EQ(got, (std::vector<std::string>{"fresh=2", "#ml=1", "deep=1", "ml=1"}));
}

// OR binds tighter than the implied AND: `law "power law" OR biology` needs law plus either
// alternative, so a and d drop out while b and c stay. Phrases keep word order, and a dangling OR
// or an AND adds no words.
TEST_F(TagSearchTest, OperatorsFindPhrasesAlternativesAndLeaveWordsOut) {
  put("Raw/a.md", "", "scaling laws for language models");
  put("Raw/b.md", "", "laws of scaling in biology");
  put("Raw/c.md", "", "power law tails and zipf");
  put("Raw/d.md", "", "a survey of scaling laws");
  const std::vector<std::pair<std::string, Paths>> cases = {
      {"\"scaling laws\"", {"Raw/a.md", "Raw/d.md"}},
      {"scaling -survey", {"Raw/a.md", "Raw/b.md"}},
      {"scaling NOT survey NOT biology", {"Raw/a.md"}},
      {"laws NOT \"a survey\"", {"Raw/a.md", "Raw/b.md"}},
      {"biology OR zipf", {"Raw/b.md", "Raw/c.md"}},
      {"law \"power law\" OR biology", {"Raw/b.md", "Raw/c.md"}},
      {"\"laws scaling\"", {}},
      {"scal lang", {"Raw/a.md"}},  // words stay prefixes
      {"scaling or", {}},  // lower-case `or` is a word
      {"OR scaling AND laws", {"Raw/a.md", "Raw/b.md", "Raw/d.md"}},
      {"\"unclosed phrase", {}},
  };
  // found() expects every query to succeed, the unclosed quote included.
  for (const auto& [query, want] : cases) EXPECT_EQ(found(query, QuerySyntax::operators), want) << query;
  // Without the operators, the same text is the words it holds.
  EXPECT_EQ(found("\"laws scaling\"", QuerySyntax::words), (Paths{"Raw/a.md", "Raw/b.md", "Raw/d.md"}));
  // In words syntax the hyphen only splits, so `survey` is sought rather than left out, and only d
  // holds both words.
  EXPECT_EQ(found("scaling -survey", QuerySyntax::words), Paths{"Raw/d.md"});
}

// With operators, a query that only excludes has nothing to seek; as words it is plain words.
// query_terms lowercases, keeps excluded words and lists each once, so `A` folds into `a`.
TEST(SearchSyntax, OnlyLeavingOutIsNoQueryAndTermsCountWhatIsSought) {
  EXPECT_TRUE(match_plan("-a NOT b", QuerySyntax::operators).only_excluded);
  EXPECT_FALSE(match_plan("-a NOT b", QuerySyntax::words).only_excluded);
  EXPECT_TRUE(match_plan("OR AND", QuerySyntax::operators).main.empty());
  EXPECT_EQ(query_terms("\"a b\" OR c -d NOT A", QuerySyntax::operators),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(match_plan("e-mail", QuerySyntax::words).main, fts_match_expr({"e", "mail"}));
}

// CJK text matches as runs of characters. A run across word boundaries matches, reversed
// characters do not, one character finds both CJK notes, and a phrase's space between CJK words
// need not be in the text.
TEST_F(TagSearchTest, WordsInsideCjkSentencesAreFound) {
  put("Raw/ja.md", "", "明日は東京で会議があります。Tokyo meeting.");
  put("Raw/zh.md", "", "我们在北京开会");
  put("Raw/en.md", "", "Tokyo without kanji");
  const std::vector<std::tuple<std::string, QuerySyntax, Paths>> cases = {
      {"東京", QuerySyntax::words, {"Raw/ja.md"}},
      {"京で会", QuerySyntax::words, {"Raw/ja.md"}},
      {"東京 meeting", QuerySyntax::words, {"Raw/ja.md"}},
      {"北京", QuerySyntax::words, {"Raw/zh.md"}},
      {"京", QuerySyntax::words, {"Raw/ja.md", "Raw/zh.md"}},
      {"東京で会議", QuerySyntax::words, {"Raw/ja.md"}},
      {"京東", QuerySyntax::words, {}},
      {"tokyo", QuerySyntax::words, {"Raw/en.md", "Raw/ja.md"}},
      {"北京 OR tokyo", QuerySyntax::operators, {"Raw/en.md", "Raw/ja.md", "Raw/zh.md"}},
      {"tokyo -東京", QuerySyntax::operators, {"Raw/en.md"}},
      {"\"会議 が\"", QuerySyntax::operators, {"Raw/ja.md"}},
  };
  for (const auto& [query, syntax, want] : cases) EXPECT_EQ(found(query, syntax), want) << query;
  // Searching without a syntax finds one note, whose snippet shows the sentence unbroken as
  // written.
  auto hits = idx.search("東京", 10);
  ASSERT_TRUE(hits && hits->size() == 1);
  EXPECT_NE((*hits)[0].snippet.find("明日は東京で会議"), std::string::npos) << (*hits)[0].snippet;
  // The specified table keeps the body as written.
  EXPECT_EQ(column("SELECT body FROM vault_fts WHERE path = 'Raw/zh.md'"),
            std::vector<std::string>{"我们在北京开会"});
  // Rewritten without CJK text, a note leaves the extra table.
  put("Raw/zh.md", "", "now in English");
  EXPECT_EQ(found("北京", QuerySyntax::words), Paths{});
  EXPECT_EQ(column("SELECT count(*) FROM vault_fts_cjk"), std::vector<std::string>{"1"});
}

// The body-tag and CJK tables are dropped. Reopening leaves them empty, so the next reindex must
// read every note again though no file changed, and the reindex after that reads none.
TEST_F(TagSearchTest, AnIndexWrittenBeforeBodyRowsIsReadWholeOnce) {
  const fs::path root = tmp.path / "vault";
  fs::create_directories(root / "Raw");
  std::ofstream(root / "Raw" / "a.md") << "# A\n\n#ml in 東京で\n";
  std::ofstream(root / "Raw" / "b.md") << "# B\n\nplain\n";
  ASSERT_TRUE(reindex(root, idx, true));
  // As an index of an older build has it: notes, but no body tables.
  idx = std::move(*Index::open(tmp.path / "other.db"));
  {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE vault_inline_tags; DROP TABLE vault_fts_cjk;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  idx = std::move(*Index::open(db_path));
  EXPECT_EQ(listed({"ml"}), Paths{});
  auto first = reindex(root, idx, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->indexed, 2u);
  EXPECT_EQ(listed({"ml"}), Paths{"Raw/a.md"});
  EXPECT_EQ(found("東京", QuerySyntax::words), Paths{"Raw/a.md"});
  auto second = reindex(root, idx, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->indexed, 0u);
  EXPECT_EQ(second->unchanged, 2u);
}

// In the vocabulary, gradient and bay appear in two notes and the other words in one, which orders
// suggestions at equal distance.
TEST_F(TagSearchTest, NearestWordsAreCloseMostUsedFirstAndOnlyForWordsNotFound) {
  put("Raw/a.md", "", "gradient gradients graduate cat bay bat");
  put("Raw/b.md", "", "gradient cats bay");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"gradeint"}, "gradeint: gradient"},  // two edits; gradients is three
      {{"gradiant"}, "gradiant: gradient gradients"},  // nearest first
      {{"baz"}, "baz: bay bat"},  // as near: the most used first
      {{"grad"}, ""},  // words start with it: it was found
      {{"cta"}, ""},  // two edits is too far for a short word
      {{"cay"}, "cay: cat"},  // not bay: a first letter is rarely mistyped
      {{"xyzzyq"}, ""},
      {{"gradeint", "caat"}, "gradeint: gradient; caat: cat"},
      {{"東京"}, ""},
  };
  // Renders the suggestions as `term: w1 w2` joined by `; `, so an empty string means none.
  for (const auto& [terms, want] : cases) {
    auto near = nearest_words(idx, terms);
    ASSERT_TRUE(near) << near.error().display();
    std::string got;
    for (const auto& n : *near) {
      got += (got.empty() ? "" : "; ") + n.term + ":";
      for (const auto& w : n.words) got += " " + w;
    }
    EXPECT_EQ(got, want) << terms[0];
  }
}

// Spacing then unspacing gives back each text, the empty one included, and spacing changes a text
// exactly when has_cjk finds CJK in it.
TEST(CjkText, SpacingIsUndoneAndOnlyCjkIsSpaced) {
  for (const std::string text : {"明日は東京で", "mixed 東京 text", "no cjk", "한국어 문장", ""}) {
    EXPECT_EQ(unspaced_cjk(spaced_cjk(text)), text);
    EXPECT_EQ(spaced_cjk(text) == text, !has_cjk(text)) << text;
  }
}

}  // namespace
}  // namespace store
