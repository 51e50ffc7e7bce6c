#pragma once
// The SQLite index: one row per note, the notes' outgoing links and a
// full-text table over titles and bodies. A cache of the vault's files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "notefile/error.h"
#include "notefile/folder.h"
#include "notefile/notes_parse.h"
#include "store/search_syntax.h"
#include "store/sqlite.h"

namespace store {

// One search result; the snippet is empty for results of the fallback search.
struct Hit {
  std::string path;
  std::string title;
  std::string folder;
  std::string snippet;
};

// One page of a search's hits, and how many hits there are in all (when
// counted).
struct HitPage {
  std::vector<Hit> hits;
  std::int64_t total = 0;
};

// Narrows list and search to notes in the folder (when given) that carry
// every one of the tags. Tags compare exactly, case included, after
// trimming (see split_tags).
struct NoteFilter {
  std::optional<notefile::Folder> folder;
  std::vector<std::string> tags;
};

// One page of listed notes, and how many the filter lets through (when
// counted).
struct NotePage {
  std::vector<notefile::Note> notes;
  std::int64_t total = 0;
};

// The stored modification time and size of one note.
struct StoredStat {
  double mtime = 0;
  std::int64_t size = 0;
};

class Index {
 public:
  // Opens (creating when missing) the database and its tables.
  [[nodiscard]] static notefile::Result<Index> open(const std::filesystem::path& path);
  // A 32 MiB page cache, for work that comes back to the same pages: a
  // rebuild keeps the link indexes' pages in memory, a long-running server
  // its hot pages.
  [[nodiscard]] notefile::Result<void> use_large_cache();

  Index(Index&&) noexcept;
  Index& operator=(Index&&) noexcept;
  ~Index();

  [[nodiscard]] notefile::Result<std::int64_t> count();
  // At most `limit` hits among the notes the filter lets through, best
  // first. A query without terms runs nothing. When the full-text table
  // cannot be queried, titles and tags are matched instead (hits without
  // snippets, most recently modified first). A query holding CJK text
  // finds notes with CJK text first (cjk_text.h), then the others.
  [[nodiscard]] notefile::Result<std::vector<Hit>> search(std::string_view query, std::int64_t limit,
                                                          const NoteFilter& filter = {},
                                                          QuerySyntax syntax = QuerySyntax::words);
  // The hits search gives, from the `offset`th on (at most `limit`): a page
  // costs its own rows, and with `count` one count of all of them.
  [[nodiscard]] notefile::Result<HitPage> search_page(std::string_view query, std::int64_t offset,
                                                      std::int64_t limit, const NoteFilter& filter,
                                                      QuerySyntax syntax, bool count);
  // At most `limit` notes the filter lets through, most recently modified
  // first.
  [[nodiscard]] notefile::Result<std::vector<notefile::Note>> list(const NoteFilter& filter,
                                                                   std::int64_t limit);
  // The notes list gives, from the `offset`th on, and with `count` how many
  // there are in all.
  [[nodiscard]] notefile::Result<NotePage> list_page(const NoteFilter& filter, std::int64_t offset,
                                                     std::int64_t limit, bool count);
  [[nodiscard]] notefile::Result<std::vector<notefile::Note>> list(std::optional<notefile::Folder> folder,
                                                                   std::int64_t limit) {
    return list(NoteFilter{folder, {}}, limit);
  }
  // Writes go through a transaction. begin takes the write lock ("BEGIN
  // IMMEDIATE"); nothing written through the transaction is seen by other
  // connections before commit. A transaction dropped without a successful
  // commit (after a failed write, say) rolls back everything written through
  // it. One at a time per Index, which must outlive it and stay in place.
  class Transaction {
   public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    // Replaces everything stored for the note's path.
    [[nodiscard]] notefile::Result<void> upsert(const notefile::Note& note,
                                                const std::vector<notefile::Link>& links,
                                                std::string_view body);
    // Deletes everything stored for a path; an unknown path is no error.
    [[nodiscard]] notefile::Result<void> remove(std::string_view path);
    // Ends the transaction. When COMMIT fails, everything is rolled back.
    [[nodiscard]] notefile::Result<void> commit();

   private:
    friend class Index;
    explicit Transaction(Index& index) : index_(&index) {}
    void rollback();
    Index* index_;  // null once ended
  };
  [[nodiscard]] notefile::Result<Transaction> begin();
  // Run by every transaction as soon as it holds the write lock; its error
  // ends the transaction before anything is written.
  using WriteCheck = std::function<notefile::Result<void>(Connection&)>;
  void set_write_check(WriteCheck check) { write_check_ = std::move(check); }

  // One write in a transaction of its own.
  [[nodiscard]] notefile::Result<void> upsert(const notefile::Note& note,
                                              const std::vector<notefile::Link>& links,
                                              std::string_view body);
  [[nodiscard]] notefile::Result<void> remove(std::string_view path);
  // Leaves no byte of deleted or replaced text readable in the database
  // file or its write-ahead log.
  [[nodiscard]] notefile::Result<void> erase_deleted_text();

  // A write of many notes runs faster without the link table's secondary
  // indexes, which one sorted pass then builds again. Lookups in between
  // still answer, by scanning. An index left without them (a run that was
  // killed) gets them back when next opened.
  [[nodiscard]] notefile::Result<void> drop_link_indexes();
  [[nodiscard]] notefile::Result<void> create_link_indexes();

  // Deletes full-text rows whose path has no note row (left by other writers).
  [[nodiscard]] notefile::Result<void> prune_orphan_text();
  // The stored modification time and size of every note, sorted by path.
  // Calls `visit` with the path, time and size of every note row, in no
  // order; the path lives only during the call.
  [[nodiscard]] notefile::Result<void> for_each_stat(
      const std::function<void(std::string_view, StoredStat)>& visit);
  // Calls `visit` with the path and title of every note row whose texts are
  // valid UTF-8; the texts live only during the call.
  [[nodiscard]] notefile::Result<void> for_each_path_title(
      const std::function<void(std::string_view, std::string_view)>& visit);
  // Builds the key table again when it is out of step.
  [[nodiscard]] notefile::Result<void> ensure_link_keys();
  // Calls `visit` as for_each_path_title does, for at least the note rows
  // whose title or file stem answers to one of the link keys, without
  // reading every title while the key table is in step; a key table found
  // out of step (written by another program, or never built) is built
  // again first.
  [[nodiscard]] notefile::Result<void> for_each_key_match(
      const std::unordered_set<std::string>& keys,
      const std::function<void(std::string_view, std::string_view)>& visit);

  // The open connection, for queries kept in their own files (links, tags,
  // the link updates of a move). Owned by the Index.
  Connection& connection();

 private:
  // The row count and greatest rowid of vault_notes.
  struct KeyStamp {
    std::int64_t notes = 0;
    std::int64_t last_rowid = 0;
    bool operator==(const KeyStamp&) const = default;
  };
  // The connection and its write statements, prepared on first use and kept
  // for the connection's life; on the heap, so that they stay in place
  // when the Index moves.
  struct Statements;
  explicit Index(Connection db);
  notefile::Result<void> write_note(const notefile::Note& note, const std::vector<notefile::Link>& links,
                                    std::string_view body);
  notefile::Result<void> delete_note(std::string_view path);
  // Whether the key table is in step with vault_notes: its stamp names the
  // rowid, path and title of the last note row (any insert by another
  // program makes a new last row), or both tables are empty.
  notefile::Result<bool> keys_in_step();
  // At the start of a transaction: keeps the key table in step through its
  // writes when it is, or drops its stamp when it is not.
  notefile::Result<void> track_keys();
  notefile::Result<void> write_keys(std::string_view path, std::string_view title);
  // Deletes the key rows of a stored note, before its row changes.
  notefile::Result<void> delete_keys(std::string_view path);
  notefile::Result<void> rebuild_keys();
  // Runs the transaction's full-text writes, in the order they were made.
  notefile::Result<void> write_pending_text();

  // A note's full-text change, made when its transaction commits: FTS5
  // flushes its pending terms to a new segment whenever another statement
  // of the transaction opens a statement journal (every link and note row
  // written does), so text written note by note became one segment a note
  // and the merging of them dominated a rebuild.
  struct PendingText {
    std::string path;
    std::optional<std::int64_t> old_rowid;  // the text to delete
    bool scan_unknown = false;  // look for text by path when there is no row
    std::optional<std::int64_t> new_rowid;  // the text to insert, if any
    std::string title;
    std::string body;
  };

  std::unique_ptr<Statements> stmts_;
  // In an open transaction: whether its writes keep the key table in step.
  bool keys_kept_ = false;
  std::vector<PendingText> pending_text_;
  WriteCheck write_check_;
};

// The search terms of a text: its runs of Unicode letters and numbers.
std::vector<std::string> tokens(std::string_view text);
// The terms in first-seen order with repeats (ignoring case) left out:
// a repeated term matches nothing more, while each one costs a pass over
// its matches (a word repeated 500 times took over a minute).
std::vector<std::string> distinct_terms(std::vector<std::string> terms);
// The most distinct terms a search takes. Each term is a prefix query over
// the whole full-text table; 90 common terms take about 3 s on 5,000 notes.
inline constexpr std::size_t kMaxSearchTerms = 64;
// Each term as a quoted prefix phrase, joined by spaces (all must match).
std::string fts_match_expr(const std::vector<std::string>& terms);

}  // namespace store
