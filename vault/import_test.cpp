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
#include "util/json.h"
#include "vault/move.h"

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
  EXPECT_EQ(r.dangling[0].source, "Welcome.md");
  EXPECT_EQ(r.dangling[0].path, "Missing Page");
  EXPECT_EQ(r.dangling[0].reason, "no note in the vault answers to it");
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

// A link is dangling only when nothing in the vault answers to it once the
// import is indexed: a title of an imported note or of a note already in
// the vault resolves it whatever the file names. A dry run, which indexes
// nothing, finds the same links from its plan.
TEST_F(ImportTest, DanglingLinksAreThoseNothingAnswersTo) {
  spit(root / "Raw/resident.md", "---\ntitle: Resident Note\ntype: raw\n---\nHere before.\n");
  ASSERT_TRUE(store::reindex(root, *index, true).has_value());
  const fs::path src = base / "src/titles";
  fs::create_directories(src / "sub");
  spit(src / "a-file.md",
       "---\ntitle: Alpha Title\n---\nTo [[Beta Heading]], [[Resident Note]], [[Nowhere]].\n");
  spit(src / "sub/b-file.md",
       "# Beta Heading\n\nBack to [[Alpha Title|alpha]] and [[Nowhere]]; [x](../gone.md).\n");
  spit(src / "c.md", "[[a-file]] and [[Gamma]] twice: [[Gamma]]\n");
  const std::vector<std::tuple<std::string, std::string>> expected = {
      {"a-file.md", "Nowhere"}, {"c.md", "Gamma"}, {"sub/b-file.md", "Nowhere"}};
  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "import");
    vault::ImportOptions options;
    options.dry_run = dry_run;
    const auto r = run(src, options);
    std::vector<std::tuple<std::string, std::string>> got;
    for (const auto& d : r.dangling) {
      if (d.path.ends_with("gone.md")) continue;  // checked below
      got.emplace_back(d.source, d.path);
      EXPECT_EQ(d.reason, "no note in the vault answers to it");
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::count_if(
                  r.dangling.begin(), r.dangling.end(),
                  [](const auto& d) { return d.source == "sub/b-file.md" && d.path.ends_with("gone.md"); }),
              1);
    EXPECT_EQ(r.imported.size(), 3u);
  }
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
  // Once indexed, neither the way out nor the attachment left behind leads
  // anywhere.
  std::vector<std::string> dangling;
  for (const auto& d : r.dangling) dangling.push_back(d.source + " " + d.path + " " + d.reason);
  EXPECT_EQ(dangling,
            (std::vector<std::string>{"escape.md ../../etc/passwd.md no note in the vault answers to it",
                                      "escape.md big.bin no note in the vault answers to it"}));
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

bool have_pyyaml() { return std::system("python3 -c 'import yaml' >/dev/null 2>&1") == 0; }

// PyYAML's reading of each source note's header against the imported
// note's: one line per key whose value differs (`type` is looked for as
// `source-type`, keys in `own` are skipped, a title is taken trimmed and on
// one line as the import writes it), nothing when all agree.
std::string pyyaml_differences(const std::vector<std::pair<std::string, std::string>>& pairs,
                               const fs::path& scratch) {
  util::Json cases = util::Json::array();
  for (const auto& [source, imported] : pairs) cases.push_back({{"source", source}, {"imported", imported}});
  std::ofstream(scratch / "cases.json") << util::dump(cases);
  std::ofstream(scratch / "check.py") << R"(
import json, sys, yaml
def header(text):
    lines = text.split('\n')
    if lines[0].strip() != '---':
        return {}
    close = next(i for i in range(1, len(lines)) if lines[i].strip() == '---')
    return yaml.safe_load('\n'.join(lines[1:close])) or {}
own = {'tags', 'apitoken'}
for case in json.load(open(sys.argv[1], encoding='utf-8')):
    src, got = header(case['source']), header(case['imported'])
    for key, value in src.items():
        if key.lower() in own:
            continue
        mine = 'source-type' if key == 'type' else key
        if key.lower() == 'title' and isinstance(value, str):
            value = ' '.join(value.strip().split('\n'))
        if mine not in got or got[mine] != value or type(got[mine]) != type(value):
            print('%r: %r became %r' % (key, value, got.get(mine, '<missing>')))
)";
  const std::string cmd =
      "python3 " + (scratch / "check.py").string() + " " + (scratch / "cases.json").string() + " 2>&1";
  std::string output;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    if (::pclose(p) != 0) output += "python3 failed\n";
  }
  return output;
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
  if (have_pyyaml()) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& i : r.imported) pairs.emplace_back(slurp(src / i.source), slurp(root / i.path));
    EXPECT_EQ(pyyaml_differences(pairs, base), "") << "every field read back as the source's";
  }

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

// Headers as other tools write them come through with every value and
// type they had; the import's own fields are read as the import meant.
TEST_F(ImportTest, ForeignFrontMatterLoadsToTheSameValues) {
  const fs::path src = base / "src/foreign";
  const std::map<std::string, std::string> notes = {
      {"field.md",
       "---\n"
       "# kept by hand\n"
       "title: Field notes\n"
       "dateModified: 2024-03-01 10:15\n"
       "rating: 4.5\n"
       "count: 7\n"
       "draft: false\n"
       "reviewed: yes\n"
       "parent: null\n"
       "nothing:\n"
       "empty: \"\"\n"
       "meta:\n"
       "  author: Ann\n"
       "  title: Not the title\n"
       "aliases:\n"
       "  - FN\n"
       "  - 2024\n"
       "tags: [field, notes]\n"
       "created: 2024-03-01T10:15:00\n"
       "type: journal\n"
       "url: https://example.org/x\n"
       "apiToken: " +
           planted_token() +
           "\n"
           "---\n"
           "Body with an #extra tag.\n\n"},
      {"numbers.md",
       "---\r\ntitle: 2024\r\ntags: a b\r\ningested: 2024-01-01\r\ncreated: 1700000000000\r\n"
       "summary: >-\r\n  folded\r\n  text\r\nweights: {a: 1, b: [2, 3]}\r\n---\r\n\r\nNo final newline"},
      {"plain.md", "# Plain\n\nNo header at all.\n"},
  };
  for (const auto& [name, text] : notes) spit(src / name, text);
  const auto r = run(src);
  ASSERT_EQ(r.imported.size(), notes.size());

  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, text] : notes) {
    const std::string imported = slurp(root / "Raw" / name);
    SCOPED_TRACE(name + ":\n" + imported);
    pairs.emplace_back(text, imported);
    const bool final_newline = text.ends_with("\n");
    EXPECT_EQ(imported.ends_with("\n"), final_newline) << "the body's end stays as written";
    EXPECT_EQ(imported.find(planted_token()), std::string::npos);
    EXPECT_EQ(imported.find("import-written: "), imported.find("\nimport-written: ") + 1);
  }
  // What this program reads: the title and type it wrote, not a nested
  // key's; the tags as a list with the inline one added.
  const auto field = parsed("Raw/field.md");
  EXPECT_EQ(field.note.title, "Field notes");
  EXPECT_EQ(field.note.note_type, "raw");
  EXPECT_EQ(field.note.tags, "field, notes, extra");
  EXPECT_EQ(field.note.source_url, "https://example.org/x");
  EXPECT_EQ(field.note.created_at, 1709288100.0);  // 2024-03-01T10:15:00, read as UTC
  const auto numbers = parsed("Raw/numbers.md");
  EXPECT_EQ(numbers.note.title, "2024");
  EXPECT_EQ(numbers.note.tags, "a b");
  EXPECT_EQ(numbers.note.created_at, 1704067200.0) << "its own ingested date";
  EXPECT_EQ(parsed("Raw/plain.md").note.title, "Plain");

  if (!have_pyyaml()) GTEST_SKIP() << "python3 with PyYAML (python3-yaml) is not installed";
  EXPECT_EQ(pyyaml_differences(pairs, base), "");
  // The tags: a list still, the inline tag added.
  pairs = {{"---\ntags: [field, notes, extra]\n---\n", slurp(root / "Raw/field.md")}};
  EXPECT_EQ(pyyaml_differences(pairs, base), "");
}

// --update never discards what was written in the vault: for each side
// that changed, what stands in the vault afterwards.
TEST_F(ImportTest, UpdateKeepsEditsMadeInTheVault) {
  struct Case {
    bool source_changed, vault_edited, update;
    const char* outcome;  // imported, unchanged, changed, updated, conflict
    bool no_record = false;  // the vault copy was imported before imports recorded what they wrote
  };
  const Case cases[] = {
      {false, false, true, "unchanged"},     {true, false, true, "updated"},
      {false, true, true, "unchanged"},      {true, true, true, "conflict"},
      {true, true, false, "changed"},        {true, false, false, "changed"},
      {true, false, true, "conflict", true}, {true, false, false, "changed", true},
  };
  const std::string edit = "\nA line written in the vault.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.outcome) + (c.source_changed ? " source changed" : "") +
                 (c.vault_edited ? " vault edited" : "") + (c.no_record ? " no record" : "") +
                 (c.update ? " --update" : ""));
    fs::remove_all(root);
    fs::remove_all(base / "src");
    fs::create_directories(root);
    const fs::path src = fixture("obsidian");
    run(src);
    const fs::path note = root / "Raw/Ideas.md";
    if (c.vault_edited) spit(note, slurp(note) + edit);
    if (c.no_record) {
      spit(note, std::regex_replace(slurp(note), std::regex("import-written: [0-9a-f]+\n"), ""));
    }
    const std::string before = slurp(note);
    if (c.source_changed) spit(src / "Ideas.md", "Better ideas.\n");
    vault::ImportOptions options;
    options.update = c.update;
    const auto r = run(src, options);
    EXPECT_TRUE(r.imported.empty());
    const std::map<std::string, std::vector<std::string>> outcome = {{"unchanged", paths(r.unchanged)},
                                                                     {"updated", paths(r.updated)},
                                                                     {"changed", paths(r.changed)},
                                                                     {"conflict", paths(r.conflicts)}};
    const std::string incoming = "Raw/Ideas (incoming).md";
    const std::string expected_path = std::string(c.outcome) == "conflict" ? incoming : "Raw/Ideas.md";
    for (const auto& [kind, got] : outcome) {
      const auto n = std::count(got.begin(), got.end(), expected_path);
      EXPECT_EQ(n, kind == c.outcome ? 1 : 0) << kind;
    }
    if (std::string(c.outcome) == "updated") {
      EXPECT_NE(slurp(note).find("Better ideas."), std::string::npos);
    } else {
      EXPECT_EQ(slurp(note), before) << "the vault copy stays as it was";
    }
    EXPECT_EQ(fs::exists(root / incoming), std::string(c.outcome) == "conflict");
    if (std::string(c.outcome) != "conflict") continue;
    EXPECT_NE(slurp(root / incoming).find("Better ideas."), std::string::npos);
    EXPECT_NE(r.conflicts[0].reason.find("Raw/Ideas.md is kept as edited"), std::string::npos);
    // Again: the copy beside is written again, not a third one; the index
    // knows both without taking the copy for the imported note.
    const auto again = run(src, options);
    EXPECT_EQ(paths(again.conflicts), std::vector<std::string>{incoming});
    EXPECT_FALSE(fs::exists(root / "Raw/Ideas (incoming 2).md"));
    EXPECT_FALSE(fs::exists(root / "Raw/Ideas-2.md"));
    EXPECT_EQ(slurp(note), before);
  }
}

// A note moved after its import is the same note to the next run: no
// second copy, and --update rewrites it where it stands now.
TEST_F(ImportTest, AMovedNoteIsFoundWhereItStands) {
  const fs::path src = fixture("obsidian");
  run(src);
  auto plan = vault::plan_move(root, *index, "Raw/Ideas.md", "Raw/Later/Kept ideas.md");
  ASSERT_TRUE(plan.has_value());
  ASSERT_TRUE(vault::apply_move(root, *index, *plan).has_value());

  const auto again = run(src);
  EXPECT_TRUE(again.imported.empty());
  EXPECT_EQ(paths(again.unchanged), (std::vector<std::string>{"Raw/Later/Kept ideas.md",
                                                              "Raw/Projects/Roadmap.md", "Raw/Welcome.md"}));
  EXPECT_FALSE(fs::exists(root / "Raw/Ideas.md"));

  spit(src / "Ideas.md", "Better ideas.\n");
  vault::ImportOptions update;
  update.update = true;
  const auto updated = run(src, update);
  EXPECT_EQ(paths(updated.updated), std::vector<std::string>{"Raw/Later/Kept ideas.md"});
  EXPECT_NE(slurp(root / "Raw/Later/Kept ideas.md").find("Better ideas."), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "Raw/Ideas.md"));
}

// Notes written by a run that stopped before indexing them are indexed by
// the next run, though it writes nothing.
TEST_F(ImportTest, NotesAnInterruptedRunLeftUnindexedAreIndexedNext) {
  const fs::path src = fixture("obsidian");
  vault::ImportOptions options;
  options.source = src;
  ASSERT_TRUE(vault::import_tree(root, nullptr, options).has_value());  // written, never indexed
  const auto r = run(src);
  EXPECT_EQ(r.unchanged.size(), 3u);
  ASSERT_TRUE(r.reindexed.has_value());
  EXPECT_EQ(r.reindexed->indexed, 3u);
  EXPECT_TRUE(links().contains({"Raw/Welcome.md", "Ideas", "Raw/Ideas.md"}));
}

// Two runs over one tree at once: the one that finds the note already put
// in place by the other reports it unchanged, not lost.
TEST_F(ImportTest, TwoRunsAtOnceNeverReportNotesLost) {
  const fs::path src = fixture("obsidian");
  bool raced = false;
  vault::ImportOptions options;
  options.source = src;
  // The other run does all its work after this one has chosen its names
  // and before it writes.
  options.progress = [&](std::string_view phase, std::size_t, std::size_t) {
    if (raced || phase != "writing") return;
    raced = true;
    vault::ImportOptions other;
    other.source = src;
    auto r = vault::import_tree(root, nullptr, other);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->imported.size(), 3u);
  };
  auto r = vault::import_tree(root, &*index, options);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(raced);
  EXPECT_TRUE(r->failed.empty()) << r->failed[0].reason;
  EXPECT_EQ(paths(r->unchanged),
            (std::vector<std::string>{"Raw/Ideas.md", "Raw/Projects/Roadmap.md", "Raw/Welcome.md"}));
  for (const auto& u : r->unchanged) EXPECT_EQ(u.reason, "imported at the same time by another run");
  EXPECT_FALSE(fs::exists(root / "Raw/Ideas-2.md"));
}

}  // namespace
