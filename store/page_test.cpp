// Pages of search and list cut by the index: every page is the slice of
// the whole answer from its offset, and the total is the whole answer's
// length, on every path a search takes (the full-text table, CJK text
// first, the fallback without the full-text table) and with filters.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "store/index.h"
#include "testing/temp_dir.h"

namespace store {

namespace fs = std::filesystem;
namespace {

// Passed as the limit to ask for the whole answer; slice below compares against it without adding
// to it.
constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

// note_type is set to the folder word and created_at to mtime, so each note's times come from the
// one argument.
notefile::Note note(const std::string& path, const std::string& folder, const std::string& title,
                    const std::string& tags, double mtime) {
  notefile::Note n;
  n.path = path;
  n.folder = folder;
  n.title = title;
  n.note_type = folder;
  n.status = "active";
  n.frontmatter_json = "{}";
  n.mtime = mtime;
  n.created_at = mtime;
  n.tags = tags;
  return n;
}

// Joins path and snippet, so a page must match the whole answer in order and in snippets.
std::vector<std::string> paths(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.path + "|" + h.snippet);
  return out;
}

std::vector<std::string> paths(const std::vector<notefile::Note>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back(n.path);
  return out;
}

// The limit is compared with the count left instead of computing from + limit, which would
// overflow for kAll. With 8 items: offset 7, limit kAll gives from 7, to 8; offset 100 gives from
// 8, to 8, an empty slice.
template <class T>
std::vector<T> slice(const std::vector<T>& all, std::int64_t offset, std::int64_t limit) {
  const auto size = static_cast<std::int64_t>(all.size());
  const std::int64_t from = std::min(offset, size);
  const std::int64_t to = limit > size - from ? size : from + limit;
  return {all.begin() + from, all.begin() + to};
}

// (offset, limit) pairs around every boundary of answers up to 8 long.
const std::vector<std::pair<std::int64_t, std::int64_t>> kPages{
    {0, 1}, {0, 2}, {0, 3}, {0, 100}, {1, 1}, {1, 2}, {2, 3},    {3, 1},    {3, 2},   {4, 3},
    {5, 5}, {6, 1}, {7, 1}, {7, 5},   {8, 1}, {9, 2}, {100, 10}, {0, kAll}, {2, kAll}};

class PageTest : public ::testing::Test {
 protected:
  testing_support::TempDir tmp;
  fs::path db_path = tmp.path / "index.db";
  // Held in an optional so a test can close the index and open it again on the same file.
  std::optional<Index> idx;

  void SetUp() override {
    fs::create_directories(tmp.path);
    open();
    // Each put uses the next mtime, so the twelve notes have distinct times 1 to 12.
    double mtime = 1;
    const auto put = [&](const std::string& path, const std::string& folder, const std::string& tags,
                         const std::string& body) {
      ASSERT_TRUE(idx->upsert(note(path, folder, "paged " + path, tags, mtime++), {}, body));
    };
    // Repeats make the ranks differ, and tie some of them.
    for (int i = 0; i < 6; ++i) {
      std::string body;
      // "paged words " is repeated i % 3 + 1 times: once for r0 and r3, twice for r1 and r4, three
      // times for r2 and r5, giving equal ranks in pairs.
      for (int k = 0; k <= i % 3; ++k) body += "paged words ";
      put("Raw/r" + std::to_string(i) + ".md", "raw", i % 2 ? "odd" : "", body + "plain");
    }
    put("Wiki/Concepts/c0.md", "concept", "odd", "paged concept");
    put("Wiki/Concepts/c1.md", "concept", "", "nothing to find");
    for (int i = 0; i < 4; ++i) {
      // One to four leading spaces keep the four CJK bodies different.
      put("Raw/cjk" + std::to_string(i) + ".md", "raw", "", std::string(i + 1, ' ') + "東京で paged 会議");
    }
  }
  void open() { idx.emplace(std::move(*Index::open(db_path))); }

  // The whole answer is fetched once with kAll; each page is checked against its slice and its
  // total, and the uncounted call (last argument false) is checked only for its hits.
  void expect_search_pages(std::string_view query, QuerySyntax syntax, const NoteFilter& filter) {
    auto all = idx->search(query, kAll, filter, syntax);
    ASSERT_TRUE(all);
    ASSERT_FALSE(all->empty()) << query;
    for (const auto& [offset, limit] : kPages) {
      auto page = idx->search_page(query, offset, limit, filter, syntax, true);
      ASSERT_TRUE(page);
      EXPECT_EQ(paths(page->hits), paths(slice(*all, offset, limit)))
          << query << " offset " << offset << " limit " << limit;
      EXPECT_EQ(page->total, static_cast<std::int64_t>(all->size())) << query;
      // Uncounted, the page is the same.
      auto uncounted = idx->search_page(query, offset, limit, filter, syntax, false);
      ASSERT_TRUE(uncounted);
      EXPECT_EQ(paths(uncounted->hits), paths(page->hits));
    }
  }
};

TEST_F(PageTest, SearchPagesAreSlicesOfTheWholeAnswer) {
  const struct {
    std::string_view query;
    QuerySyntax syntax;
    NoteFilter filter;
  } cases[] = {
      {"paged", QuerySyntax::words, {}},
      {"paged words", QuerySyntax::words, {}},
      {"paged -plain", QuerySyntax::operators, {}},
      {"paged", QuerySyntax::words, {notefile::Folder::Concept, {}}},
      {"paged", QuerySyntax::words, {std::nullopt, {"odd"}}},
      // Notes with CJK text first, then the others.
      {"東京", QuerySyntax::words, {}},
      {"東京 OR plain", QuerySyntax::operators, {}},
  };
  for (const auto& c : cases) expect_search_pages(c.query, c.syntax, c.filter);
  // A query nothing matches must give an empty page and a total of 0.
  auto none = idx->search_page("absent", 0, 10, {}, QuerySyntax::words, true);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->hits.empty());
  EXPECT_EQ(none->total, 0);
}

TEST_F(PageTest, FallbackSearchPagesWithoutTheFullTextTable) {
  // The Index is closed first, so the raw sqlite connection alone changes the schema before it is
  // reopened.
  idx.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  // vault_fts becomes a plain table with the same columns, so search has to take the path without
  // the full-text table.
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE vault_fts; CREATE TABLE vault_fts (path, title, body)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  open();
  expect_search_pages("paged", QuerySyntax::words, {});
  expect_search_pages("paged", QuerySyntax::words, {notefile::Folder::Raw, {"odd"}});
}

TEST_F(PageTest, ListPagesAreSlicesOfTheWholeList) {
  for (const NoteFilter& filter :
       {NoteFilter{}, NoteFilter{notefile::Folder::Raw, {}}, NoteFilter{std::nullopt, {"odd"}},
        NoteFilter{notefile::Folder::Entity, {}}}) {
    auto all = idx->list(filter, kAll);
    ASSERT_TRUE(all);
    for (const auto& [offset, limit] : kPages) {
      auto page = idx->list_page(filter, offset, limit, true);
      ASSERT_TRUE(page);
      EXPECT_EQ(paths(page->notes), paths(slice(*all, offset, limit))) << offset << " " << limit;
      EXPECT_EQ(page->total, static_cast<std::int64_t>(all->size()));
    }
  }
}

}  // namespace
}  // namespace store
