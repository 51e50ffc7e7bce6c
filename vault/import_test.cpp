// Importing other tools' note trees: the Obsidian and Dendron fixtures, the
// shared corpus's Dendron vault, re-runs, clashes and bad input.
#include "vault/import.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>
#include "testing/corpus.h"
#include "testing/disk_double.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "notefile/note_format.h"
#include "notefile/notes_parse.h"
#include "secrets/redact.h"
#include "store/index.h"
#include "testing/corpus.h"
#include "testing/files.h"

namespace fs = std::filesystem;

namespace {

using testing_support::slurp;
using testing_support::spit;

// A fake token of the GitHub form, built at run time so that no scanner
// flags this file.
std::string planted_token() { return std::string("gh") + "p_" + std::string(36, 'a') + "1B2c3D"; }

// Every file below a directory with its bytes.
std::map<std::string, std::string> tree_bytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = slurp(e.path());
  }
  return out;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("quelm-import-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    root = base / "vault";
    fs::create_directories(root);
    auto opened = store::Index::open(base / "index.db");
    ASSERT_TRUE(opened.has_value());
    index.emplace(std::move(*opened));
  }
  void TearDown() override {
    index.reset();
    fs::remove_all(base);
  }
  // A copy of a fixture tree, to change freely.
  fs::path fixture(const std::string& name) {
    const fs::path to = base / "src" / name;
    fs::create_directories(to.parent_path());
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "vault/testdata/import" / name, to, fs::copy_options::recursive);
    return to;
  }
  vault::ImportReport run(const fs::path& source, vault::ImportOptions options = {}) {
    options.source = source;
    auto r = vault::import_tree(root, &*index, options);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    return r ? *r : vault::ImportReport{};
  }
  notefile::ParsedNote parsed(const std::string& rel) {
    auto p = notefile::parse_note_file(root / rel, rel);
    EXPECT_TRUE(p.has_value()) << rel;
    return p ? *p : notefile::ParsedNote{};
  }
  // (src_path, dst_name, dst_path) of every stored link.
  std::set<std::tuple<std::string, std::string, std::string>> links() {
    sqlite3* db = nullptr;
    sqlite3_open((base / "index.db").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT src_path, dst_name, dst_path FROM vault_links", -1, &st, nullptr);
    std::set<std::tuple<std::string, std::string, std::string>> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                  reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                  reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  fs::path base, root;
  std::optional<store::Index> index;
};

std::vector<std::string> paths(const std::vector<vault::ImportReport::Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.path);
  return out;
}

TEST_F(ImportTest, ObsidianTreeKeepsTitlesDatesTagsLinksAndAttachments) {
  const fs::path src = fixture("obsidian");
  const auto before = tree_bytes(src);
  const auto r = run(src);
  EXPECT_EQ(tree_bytes(src), before) << "the source tree is only read";
  EXPECT_EQ(r.dialect, "obsidian");
  EXPECT_EQ(r.dialect_from, ".obsidian/");
  EXPECT_EQ(paths(r.imported),
            (std::vector<std::string>{"Raw/Ideas.md", "Raw/Projects/Roadmap.md", "Raw/Welcome.md"}));
  EXPECT_TRUE(r.failed.empty());
  ASSERT_TRUE(r.reindexed.has_value());
  EXPECT_EQ(r.reindexed->indexed, 3u);

  const auto welcome = parsed("Raw/Welcome.md");
  EXPECT_EQ(welcome.note.title, "Welcome to the vault");
  EXPECT_EQ(welcome.note.tags, "start, guide, inbox");
  EXPECT_EQ(welcome.note.created_at, 1680674828.0);  // 2023-04-05T06:07:08Z
  const auto fm = notefile::split_frontmatter(slurp(root / "Raw/Welcome.md")).header;
  EXPECT_EQ(fm.at("aliases"), "Home");
  // The source's stamp stays as written; the index, which reads no time
  // without an offset, dates the note by `ingested`.
  EXPECT_EQ(fm.at("created"), "2023-04-05T06:07:08");
  EXPECT_EQ(fm.at("ingested"), "2023-04-05T06:07:08Z");

  const auto roadmap = parsed("Raw/Projects/Roadmap.md");
  EXPECT_EQ(roadmap.note.title, "Road map 2024");
  EXPECT_EQ(roadmap.note.source_url, "https://example.org/roadmap");
  EXPECT_EQ(roadmap.note.created_at, 1700000000.0);  // from epoch milliseconds
  EXPECT_EQ(parsed("Raw/Ideas.md").note.title, "Ideas");

  // The path-style link is rewritten to a name this vault resolves; the
  // others already resolve and stay as written.
  EXPECT_EQ(r.links_rewritten, 1u);
  EXPECT_NE(slurp(root / "Raw/Welcome.md").find("[[Roadmap|the roadmap]], [[Ideas]]"), std::string::npos);
  ASSERT_EQ(r.dangling.size(), 1u);
  EXPECT_EQ(r.dangling[0].path, "[[Missing Page]]");
  const auto stored = links();
  EXPECT_TRUE(stored.contains({"Raw/Welcome.md", "Roadmap", "Raw/Projects/Roadmap.md"}));
  EXPECT_TRUE(stored.contains({"Raw/Welcome.md", "Ideas", "Raw/Ideas.md"}));
  EXPECT_TRUE(stored.contains({"Raw/Projects/Roadmap.md", "Welcome", "Raw/Welcome.md"}));
  EXPECT_TRUE(stored.contains({"Raw/Ideas.md", "Welcome", "Raw/Welcome.md"}));

  // Attachments land where the notes' references point.
  EXPECT_EQ(r.attachments_copied, 2u);
  EXPECT_EQ(slurp(root / "Raw/attachments/chart.png"), "PNG-bytes-1");
  EXPECT_EQ(slurp(root / "Raw/diagram.png"), "PNG-bytes-2");
}

TEST_F(ImportTest, DendronTreeSwapsLabelsRedactsTheSecretAndKeepsNestedFields) {
  const fs::path src = fixture("dendron");
  spit(src / "projects.beta.md", slurp(src / "projects.beta.md") + "\ntoken = " + planted_token() + "\n");
  vault::ImportOptions options;
  options.folder = notefile::Folder::Concept;
  const auto r = run(src, options);
  EXPECT_EQ(r.dialect, "dendron");
  EXPECT_EQ(r.imported.size(), 3u);
  EXPECT_EQ(r.secrets, (std::map<std::string, std::uint64_t>{{"github-token", 1}}));
  for (const auto& [rel, bytes] : tree_bytes(root)) {
    EXPECT_EQ(bytes.find(planted_token()), std::string::npos) << rel;
  }

  const std::string alpha = slurp(root / "Wiki/Concepts/projects.alpha.md");
  EXPECT_NE(alpha.find("See [[projects.beta|the beta project]], [[root]] and [[projects.gone|gone]]."),
            std::string::npos)
      << alpha;
  EXPECT_NE(alpha.find("\nconfig:\n  global:\n    enableChildLinks: false\n"), std::string::npos) << alpha;
  EXPECT_EQ(r.dangling.size(), 1u);
  const auto stored = links();
  EXPECT_TRUE(stored.contains(
      {"Wiki/Concepts/projects.alpha.md", "projects.beta", "Wiki/Concepts/projects.beta.md"}));
  EXPECT_TRUE(stored.contains({"Wiki/Concepts/projects.alpha.md", "root", "Wiki/Concepts/root.md"}));
  EXPECT_TRUE(stored.contains(
      {"Wiki/Concepts/projects.beta.md", "projects.alpha", "Wiki/Concepts/projects.alpha.md"}));
  EXPECT_EQ(parsed("Wiki/Concepts/projects.beta.md").note.created_at, 1600000500.0);  // epoch seconds
  EXPECT_EQ(parsed("Wiki/Concepts/projects.alpha.md").note.note_type, "concept");
}

TEST_F(ImportTest, RerunsSkipUnchangedReportChangedAndUpdateOnRequest) {
  const fs::path src = fixture("obsidian");
  run(src);
  const std::string first = slurp(root / "Raw/Ideas.md");

  auto again = run(src);
  EXPECT_TRUE(again.imported.empty());
  EXPECT_EQ(again.unchanged.size(), 3u);
  ASSERT_TRUE(again.reindexed.has_value()) << "the index is checked even when nothing was written";
  EXPECT_EQ(again.reindexed->indexed, 0u);

  spit(src / "Ideas.md", "Better ideas.\n");
  auto changed = run(src);
  ASSERT_EQ(changed.changed.size(), 1u);
  EXPECT_EQ(changed.changed[0].path, "Raw/Ideas.md");
  EXPECT_EQ(slurp(root / "Raw/Ideas.md"), first) << "not overwritten without --update";

  vault::ImportOptions update;
  update.update = true;
  auto updated = run(src, update);
  EXPECT_EQ(paths(updated.updated), std::vector<std::string>{"Raw/Ideas.md"});
  EXPECT_NE(slurp(root / "Raw/Ideas.md").find("Better ideas."), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "Raw/Ideas-2.md"));
}

TEST_F(ImportTest, NameClashTakesTheNextFreeNameAndLinksFollow) {
  spit(root / "Raw/Ideas.md", "---\ntitle: Someone else's ideas\n---\n\nmine\n");
  const fs::path src = fixture("obsidian");
  const auto r = run(src);
  ASSERT_EQ(r.renamed.size(), 1u);
  EXPECT_EQ(r.renamed[0].path, "Raw/Ideas-2.md");
  EXPECT_EQ(slurp(root / "Raw/Ideas.md"), "---\ntitle: Someone else's ideas\n---\n\nmine\n");
  // [[Ideas]] still means the imported note: its title answers to the name,
  // and Raw/Ideas-2.md comes before Raw/Ideas.md in byte order.
  EXPECT_TRUE(links().contains({"Raw/Welcome.md", "Ideas", "Raw/Ideas-2.md"}));
  EXPECT_EQ(run(src).unchanged.size(), 3u) << "the renamed note is found again on a re-run";
}

TEST_F(ImportTest, BadInputIsReportedNeverMangled) {
  const fs::path src = base / "src/mixed";
  spit(src / "latin.md", "---\nencoding: latin-1\n---\nCaf\xe9\n");
  spit(src / "unknown.md", "Caf\xe9 without a declared encoding\n");
  spit(src / "utf16.md", std::string("\xFF\xFE"
                                     "H\0i\0",
                                     6));
  spit(src / "binary.md", std::string("a\0b", 3));
  spit(src / "what: now.md", "# Colon name\n");
  spit(src / "escape.md", "[out](../../etc/passwd.md) and ![big](big.bin)\n");
  spit(src / "big.bin", std::string(2048, 'x'));
  fs::create_symlink("/etc/hostname", src / "linked.md");
  vault::ImportOptions options;
  options.max_attachment_bytes = 1024;
  const auto r = run(src, options);

  std::map<std::string, std::string> skipped;
  for (const auto& s : r.skipped) skipped[s.source] = s.reason;
  EXPECT_EQ(skipped.size(), 3u);
  EXPECT_NE(skipped["unknown.md"].find("not UTF-8"), std::string::npos);
  EXPECT_NE(skipped["binary.md"].find("NUL"), std::string::npos);
  EXPECT_NE(skipped["linked.md"].find("symbolic link"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "Raw/unknown.md"));

  EXPECT_NE(slurp(root / "Raw/latin.md").find("Café"), std::string::npos);
  EXPECT_NE(slurp(root / "Raw/utf16.md").find("\n\nHi"), std::string::npos);
  ASSERT_EQ(r.renamed.size(), 1u);
  EXPECT_EQ(r.renamed[0].path, "Raw/colon-name.md");
  EXPECT_NE(r.renamed[0].reason.find("colon"), std::string::npos);
  ASSERT_EQ(r.dangling.size(), 1u);
  EXPECT_EQ(r.dangling[0].reason, "leads outside the source tree");
  ASSERT_EQ(r.attachments_skipped.size(), 1u);
  EXPECT_NE(r.attachments_skipped[0].reason.find("attachment limit"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "Raw/big.bin"));
}

TEST_F(ImportTest, RefusesTheVaultItselfAndDryRunWritesNothing) {
  spit(root / "Raw/a.md", "# A\n");
  for (const fs::path& inside : {root, root / "Raw"}) {
    vault::ImportOptions options;
    options.source = inside;
    auto r = vault::import_tree(root, &*index, options);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().display().find("lies inside it"), std::string::npos);
  }
  vault::ImportOptions dry;
  dry.dry_run = true;
  const auto r = run(fixture("obsidian"), dry);
  EXPECT_EQ(r.imported.size(), 3u);
  EXPECT_EQ(r.links_rewritten, 1u);
  EXPECT_FALSE(fs::exists(root / "Raw/Welcome.md"));
  EXPECT_FALSE(r.reindexed.has_value());
}

// The shared corpus's Dendron site: every note imported, and each link
// that finds its note in the source finds it in the vault.
TEST_F(ImportTest, CorpusDendronVault) {
  const auto found = testing_support::corpus_path("vault/dendron-site");
  if (!found) GTEST_SKIP() << testing_support::kNoCorpus;
  const fs::path src = *found;
  // The corpus has no dendron.yml of its own (only notes were kept).
  vault::ImportOptions options;
  options.dialect = vault::LinkDialect::Dendron;
  const auto r = run(src, options);
  std::size_t sources = 0;
  std::set<std::string> stems;
  for (const auto& e : fs::directory_iterator(src)) {
    if (e.path().extension() == ".md") {
      ++sources;
      stems.insert(e.path().stem().string());
    }
  }
  EXPECT_EQ(r.imported.size(), sources);
  EXPECT_TRUE(r.skipped.empty());
  EXPECT_TRUE(r.failed.empty());

  // An independent reading of the source: per note, the distinct targets of
  // its wikilinks outside code fences (the part after `|`, without a
  // cross-vault prefix or heading) that name an existing note.
  std::map<std::string, std::string> vault_path;  // source stem -> vault path
  for (const auto& i : r.imported) vault_path[fs::path(i.source).stem().string()] = i.path;
  const secrets::SecretRedactor redactor;  // the report shows source names redacted
  auto in_vault = [&](const std::string& stem) { return vault_path.at(redactor.redact(stem).text); };
  const std::regex link(R"(\[\[([^\[\]]+)\]\])");
  std::set<std::pair<std::string, std::string>> expected;  // vault paths: from, to
  for (const auto& e : fs::directory_iterator(src)) {
    if (e.path().extension() != ".md") continue;
    std::istringstream lines(slurp(e.path()));
    std::string line;
    bool fence = false;
    int header_marks = 0;  // links in the header block are not links of the note
    while (std::getline(lines, line)) {
      if (header_marks < 2 && line == "---") {
        ++header_marks;
        continue;
      }
      if (header_marks < 2) continue;
      const auto first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line.compare(first, 3, "```") == 0) {
        fence = !fence;
        continue;
      }
      if (fence) continue;
      for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
        std::string t = (*it)[1];
        if (auto bar = t.find('|'); bar != std::string::npos) t = t.substr(bar + 1);
        if (auto hash = t.find('#'); hash != std::string::npos) t = t.substr(0, hash);
        if (t.starts_with("dendron://")) {
          const auto slash = t.find('/', 10);
          t = slash == std::string::npos ? "" : t.substr(slash + 1);
        }
        if (stems.contains(t)) expected.emplace(in_vault(e.path().stem().string()), in_vault(t));
      }
    }
  }
  std::set<std::pair<std::string, std::string>> resolved;
  for (const auto& [from, name, to] : links()) {
    if (!to.empty()) resolved.emplace(from, to);
  }
  std::size_t kept = 0;
  for (const auto& pair : expected) {
    kept += resolved.contains(pair);
  }
  // A link whose every name belongs to a note earlier in byte order cannot
  // be made to resolve here; the import reports each such link.
  std::size_t reported = 0;
  for (const auto& d : r.dangling) reported += d.reason.starts_with("another note");
  EXPECT_GT(expected.size(), 2000u);
  EXPECT_GE(kept + reported, expected.size());
  EXPECT_GE(kept * 100, expected.size() * 99);
}

}  // namespace

namespace {

// A file that appears at a new note's name while the import runs (another
// import, an editor) is never replaced: that note fails with a message
// saying so, the rest is imported, on file systems without exclusive
// renames or hard links too.
TEST_F(ImportTest, AFileAppearingAtANewNamesPlaceIsNeverReplaced) {
  const fs::path src = fixture("obsidian");
  for (const bool plain_file_system : {false, true}) {
    SCOPED_TRACE(plain_file_system ? "no exclusive rename, no hard links" : "exclusive rename");
    fs::remove_all(root);
    fs::create_directories(root);
    testing_support::DiskDouble racing;
    racing.no_exclusive_rename = racing.no_hard_links = plain_file_system;
    racing.before_claim = [&](const fs::path& name) {
      if (name.filename() == "Ideas.md") spit(root / "Raw/Ideas.md", "theirs\n");
    };
    vault::ImportOptions options;
    options.source = src;
    auto r = vault::import_tree(root, &*index, options, racing);
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->failed.size(), 1u);
    EXPECT_EQ(r->failed[0].path, "Raw/Ideas.md");
    EXPECT_EQ(r->failed[0].reason, "commit " + (root / "Raw/Ideas.md").string() +
                                       ": a file appeared at that name during the import — run it again");
    EXPECT_EQ(slurp(root / "Raw/Ideas.md"), "theirs\n");
    EXPECT_EQ(r->imported.size(), 2u);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
  }
}

TEST_F(ImportTest, ANoteWhoseAttachmentCannotBeStagedFailsWhole) {
  // A file where the attachments' directory must go: the chart cannot be
  // staged, so the note that embeds it is not written either, and nothing
  // staged for it is left behind; the other notes go in.
  const fs::path src = fixture("obsidian");
  spit(root / "Raw/attachments", "in the way\n");
  const vault::ImportReport r = run(src);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].source, "Projects/Roadmap.md");
  EXPECT_TRUE(r.failed[0].reason.starts_with("create " + (root / "Raw/attachments").string() + ": "))
      << r.failed[0].reason;
  EXPECT_EQ(paths(r.imported), (std::vector<std::string>{"Raw/Ideas.md", "Raw/Welcome.md"}));
  EXPECT_EQ(r.attachments_copied, 1u);  // Welcome's diagram
  EXPECT_FALSE(fs::exists(root / "Raw/Projects/Roadmap.md"));
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

}  // namespace
