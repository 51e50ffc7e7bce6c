#include "vault/move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "store/reindex.h"
#include "testing/disk_double.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RewriteWikilinks, ReplacesOnlyChosenTargetsKeepingHeadingAndAlias) {
  const auto to_new = [](std::string_view name) -> std::optional<std::string> {
    if (name == "Old" || name == "old") return std::string("new-name");
    return std::nullopt;
  };
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"see [[Old]] now", "see [[new-name]] now"},
      {"[[Old#Part two|the old one]]", "[[new-name#Part two|the old one]]"},
      {"[[ Old |x]] and [[Other]]", "[[ new-name |x]] and [[Other]]"},
      {"[[old]][[Old#h]]", "[[new-name]][[new-name#h]]"},
      {"```\n[[Old]]\n```\n[[Old]]", "```\n[[Old]]\n```\n[[new-name]]"},
      {"no links\r\nat all\n", "no links\r\nat all\n"},
      {"[[Old]", "[[Old]"},
      {"---\nsupersedes: [[Old]]\n---\n\nbody", "---\nsupersedes: [[new-name]]\n---\n\nbody"},
      // Code is left as written: inline spans, ~~~ fences, indented blocks.
      {"`[[Old]]` and [[Old]] and ``a ` [[Old]]``", "`[[Old]]` and [[new-name]] and ``a ` [[Old]]``"},
      {"an unclosed ` then [[Old]]", "an unclosed ` then [[new-name]]"},
      {"~~~md\n[[Old]]\n```\n[[Old]]\n~~~\n[[Old]]", "~~~md\n[[Old]]\n```\n[[Old]]\n~~~\n[[new-name]]"},
      {"text\n\n    [[Old]]\n\n    [[Old]]\nback [[Old]]",
       "text\n\n    [[Old]]\n\n    [[Old]]\nback [[new-name]]"},
      // An indented line that continues a list item or a paragraph is text.
      {"- item\n\n    more [[Old]]", "- item\n\n    more [[new-name]]"},
      {"para\n    still para [[Old]]", "para\n    still para [[new-name]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault::rewrite_wikilinks(c.in, to_new), c.want) << c.in;
}

// Moving Raw/target.md to Raw/renamed.md in a vault where four other notes
// link to it, with a disk put in place of the real one.
class MoveOnDisk : public ::testing::Test {
 protected:
  static constexpr std::size_t kLinkers = 4;
  testing_support::TempDir tmp;
  fs::path root = tmp.path / "vault";

  // A fresh vault and index.
  store::Index fill() {
    fs::remove_all(root);
    tmp.write("vault/Raw/target.md", "target body [[target]]\n");
    for (std::size_t i = 0; i < kLinkers; ++i) {
      tmp.write("vault/Raw/l" + std::to_string(i) + ".md", "see [[target|T]] " + std::to_string(i) + "\n");
    }
    fs::remove(tmp.path / "index.db");
    auto index = store::Index::open(tmp.path / "index.db");
    EXPECT_TRUE(index);
    EXPECT_TRUE(store::reindex(root, *index, false));
    return std::move(*index);
  }

  vault::MovePlan plan(store::Index& index) {
    auto p = vault::plan_move(root, index, "Raw/target.md", "Raw/renamed.md");
    EXPECT_TRUE(p) << (p ? "" : p.error().display());
    return p ? std::move(*p) : vault::MovePlan{};
  }

  // The notes (visible files) of Raw/ by name, and the hidden files apart.
  std::map<std::string, std::string> notes(std::vector<std::string>* hidden = nullptr) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(root / "Raw")) {
      const std::string name = e.path().filename();
      if (name.starts_with(".")) {
        if (hidden) hidden->push_back(name);
        continue;
      }
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out[name] = s.str();
    }
    return out;
  }
};

// A move stopped after any number of renames (as by a kill) leaves every
// note whole, holding its old or its new text; the old note stays until
// every new text is in place; a rerun never replaces what the stopped move
// put in place, and one stopped before any rename simply completes.
TEST_F(MoveOnDisk, StoppedMoveLeavesEveryNoteWholeAndARerunIsSafe) {
  std::map<std::string, std::string> finished;
  {
    auto index = fill();
    ASSERT_TRUE(vault::apply_move(root, index, plan(index)));
    finished = notes();
    ASSERT_EQ(finished.size(), kLinkers + 1);
  }
  // k renames get done: the moved note's, then the linkers' one by one;
  // with all 1 + kLinkers done the stop hits the removal of the old note.
  for (std::size_t k = 0; k <= kLinkers + 1; ++k) {
    SCOPED_TRACE("stopped after " + std::to_string(k) + " renames");
    auto index = fill();
    const auto old = notes();
    const vault::MovePlan p = plan(index);
    testing_support::DiskDouble stopping;
    stopping.crash_after_renames = k;
    auto r = vault::apply_move(root, index, p, stopping);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().target_written, k >= 1);
    EXPECT_EQ(r.error().rewritten.size(), k >= 1 ? std::min(k - 1, kLinkers) : 0);

    std::vector<std::string> hidden;
    std::size_t rewritten = 0;
    for (const auto& [name, text] : notes(&hidden)) {
      const bool is_old = old.contains(name) && old.at(name) == text;
      const bool is_new = finished.contains(name) && finished.at(name) == text;
      EXPECT_TRUE(is_old || is_new) << name << ": " << text;
      if (name.starts_with("l") && is_new) ++rewritten;
    }
    EXPECT_EQ(rewritten, k >= 1 ? std::min(k - 1, kLinkers) : 0);
    EXPECT_EQ(notes().at("target.md"), old.at("target.md"));
    EXPECT_EQ(notes().contains("renamed.md"), k >= 1);
    // What was not renamed stays behind under hidden names the note walk
    // never reads.
    for (const auto& name : hidden) EXPECT_NE(name.find(".tmp-"), std::string::npos) << name;

    auto again = vault::plan_move(root, index, "Raw/target.md", "Raw/renamed.md");
    if (k == 0) {
      ASSERT_TRUE(again);
      ASSERT_TRUE(vault::apply_move(root, index, *again));
      hidden.clear();
      EXPECT_EQ(notes(&hidden), finished);
      EXPECT_TRUE(hidden.empty());
    } else {
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error().kind, vault::MoveError::Kind::TargetExists);
    }
  }
}

// The last step puts the note at its new path only if nothing stands there:
// a file created after the check (another program, another move) is kept,
// on file systems without exclusive renames or hard links too.
TEST_F(MoveOnDisk, AFileCreatedAtTheNewPathAfterTheCheckIsNeverReplaced) {
  for (const bool plain_file_system : {false, true}) {
    SCOPED_TRACE(plain_file_system ? "no exclusive rename, no hard links" : "exclusive rename");
    auto index = fill();
    const auto old = notes();
    const vault::MovePlan p = plan(index);
    testing_support::DiskDouble racing;
    racing.no_exclusive_rename = racing.no_hard_links = plain_file_system;
    racing.before_claim = [&](const fs::path& name) {
      if (name.filename() == "renamed.md") tmp.write("vault/Raw/renamed.md", "theirs\n");
    };
    auto r = vault::apply_move(root, index, p, racing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error.display(), "write Raw/renamed.md: a file appeared there during the move");
    EXPECT_FALSE(r.error().target_written);
    auto expected = old;
    expected["renamed.md"] = "theirs\n";
    std::vector<std::string> hidden;
    EXPECT_EQ(notes(&hidden), expected);
    EXPECT_TRUE(hidden.empty());
  }
}

}  // namespace

namespace {

// Every stored link as (source, name, target, kind), sorted.
std::vector<std::string> link_rows(store::Index& index) {
  std::vector<std::string> rows;
  auto q = index.connection().prepare("SELECT src_path, dst_name, dst_path, kind FROM vault_links");
  EXPECT_TRUE(q);
  if (!q) return rows;
  EXPECT_TRUE(q->each_row([&](const store::Statement& s) {
    rows.push_back(s.text(0).value_or("?") + " | " + s.text(1).value_or("?") + " -> " +
                   s.text(2).value_or("?") + " (" + s.text(3).value_or("?") + ")");
  }));
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

// A move reads only the link rows it can change, so each way a link can
// follow, leave or newly reach the moved note is checked against a full
// reindex of the vault after the move.
TEST(MoveIndex, LinkTargetsAfterAMoveAreThoseOfAFullReindex) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    std::string from, to;
  };
  const std::vector<Case> cases = {
      {"by title, file name, other case and hyphens; a name that now leads elsewhere",
       {{"Raw/target.md", "# Old Title\n[[Other]]\n"},
        {"Raw/a.md", "[[Old Title]] [[target]] [[OLD-title]] [[renamed]] [[Missing]]\n"},
        {"Raw/b.md", "[[old title|x]] [[target#h]]\n"},
        {"Raw/Other.md", "no links\n"}},
       "Raw/target.md",
       "Raw/renamed.md"},
      {"a name another note held with a greater path now leads to the moved note",
       {{"Raw/target.md", "body\n"},
        {"Raw/z/Shared.md", "z\n"},
        {"Raw/a.md", "[[target]] [[Shared]] [[shared]]\n"}},
       "Raw/target.md",
       "Raw/a/Shared.md"},
      {"a name another note holds with a smaller path keeps leading there",
       {{"Raw/target.md", "# Own Title\n"},
        {"Raw/a/Shared.md", "z\n"},
        {"Raw/b.md", "[[target]] [[Shared]]\n"}},
       "Raw/target.md",
       "Raw/z/Shared.md"},
      {"a name an alias answered to goes to the note that now holds it as its name",
       {{"Raw/target.md", "body\n"},
        {"Raw/holder.md", "---\naliases: [Fresh Name]\n---\nx\n"},
        {"Raw/c.md", "[[target]] [[Fresh Name]] [[fresh-name]]\n"}},
       "Raw/target.md",
       "Raw/Fresh Name.md"},
      {"dangling links by path, by suffix and by file name reach the new path",
       {{"Raw/target.md", "body\n"},
        {"Raw/d.md", "[[Wiki/Concepts/Moved]] [[Concepts/Moved.md]] [[Moved.md]] [[target]]\n"},
        {"Wiki/Concepts/e.md", "[[Moved]] [[./Moved.md]] [[../Concepts/Moved]]\n"}},
       "Raw/target.md",
       "Wiki/Concepts/Moved.md"},
      {"links by path and Markdown links follow; the moved note's own relative links too",
       {{"Raw/sub/target.md", "[up](../f.md) [[f]] [[Raw/f]]\n"},
        {"Raw/f.md", "[t](sub/target.md) [[Raw/sub/target]] [[sub/target.md]]\n"},
        {"Wiki/Entities/g.md", "[t](../../Raw/sub/target.md)\n"}},
       "Raw/sub/target.md",
       "Wiki/Concepts/target.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir tmp;
    const fs::path root = tmp.path / "vault";
    for (const auto& [path, text] : c.files) tmp.write("vault/" + path, text);
    auto index = store::Index::open(tmp.path / "index.db");
    ASSERT_TRUE(index);
    ASSERT_TRUE(store::reindex(root, *index, false));
    auto plan = vault::plan_move(root, *index, c.from, c.to);
    ASSERT_TRUE(plan) << plan.error().display();
    auto done = vault::apply_move(root, *index, *plan);
    ASSERT_TRUE(done);
    ASSERT_FALSE(done->index_error) << done->index_error->display();
    const auto moved = link_rows(*index);
    auto fresh = store::Index::open(tmp.path / "fresh.db");
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(store::reindex(root, *fresh, false));
    EXPECT_EQ(moved, link_rows(*fresh));
  }
}
