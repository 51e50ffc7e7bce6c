#pragma once
// The text of the notes a run replaces or removes, kept aside before it is
// written over, to tell afterwards whether any of its words left the index.
//
// Deleting a row from a full-text table leaves its words in the older
// segments, marked deleted, until a merge that reaches the oldest segment
// drops them; secure_delete zeroes the row's stored text but not those
// words. Merging everything rewrites the whole full-text index, which for a
// large vault costs far more than the change itself, and is only needed
// when a removed word is in no note any more: a word that other notes still
// hold is readable in the index anyway. The kept text lives in an attached
// in-memory database, so it never reaches a file.
#include <optional>
#include <string_view>

#include "notefile/error.h"
#include "store/sqlite.h"

namespace store {

class RemovedText {
 public:
  explicit RemovedText(Connection& db) : db_(db) {}
  RemovedText(const RemovedText&) = delete;
  RemovedText& operator=(const RemovedText&) = delete;
  ~RemovedText();

  // Attaches the in-memory tables; outside any transaction.
  [[nodiscard]] notefile::Result<void> start();
  // Copies the stored text of the note at `path`, if it has a row, before
  // that row is replaced or removed.
  [[nodiscard]] notefile::Result<void> keep(std::string_view path);
  // Whether a kept word is no longer in any note's text, or some text could
  // not be kept (stored apart from its note): then only a merge of the
  // full-text segments erases it.
  [[nodiscard]] notefile::Result<bool> words_left_behind();

 private:
  Connection& db_;
  bool attached_ = false;
  bool untracked_ = false;  // a note row whose text was not where expected
  std::optional<Statement> keep_text_, keep_cjk_;
};

}  // namespace store
