#include "vault/writer.h"
#include "notefile/note_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "notefile/date.h"
#include "testing/disk_double.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace vault {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  testing_support::TempDir tmp;
  fs::path base = tmp.path;
  fs::path root = base / "vault";
};

using testing_support::slurp;
using testing_support::spit;

std::string ph(const std::string& label, const std::string& secret) {
  return "<<SECRET:" + label + "#" + secrets::fingerprint(secret) + ">>";
}

TEST(Rulebook, ExactText) {
  const std::string_view book = rulebook();
  EXPECT_EQ(book.size(), 2213u);
  EXPECT_TRUE(book.starts_with("# VAULT.md \xE2\x80\x94 Second Brain rulebook\n\nYou are the"));
  EXPECT_TRUE(book.ends_with("\n6. Filenames are kebab-case slugs of the title. One note per idea."));
  EXPECT_NE(book.find("\n```\n---\ntype: raw | summary | concept | entity | doctrine | inbox\n"),
            std::string_view::npos);
  EXPECT_NE(book.find("source-url: https://\xE2\x80\xA6        # raw/summary notes\n"),
            std::string_view::npos);
}

TEST(ComposeForWrite, FieldOrderOverridesAndHits) {
  const std::string key = "sk-ant-api03-Zq9xK2mP4vL8nR3tY6wB1c";
  const notefile::Fields extra = {{"title", "ignored"},
                                  {"source-url", "https://x.test/?token=abcdef123456"},
                                  {"type", "doctrine"},
                                  {"tags", ""},
                                  {"author", "AKIAABCDEFGHIJKLMNOP"}};
  const auto note = compose_for_write(notefile::Folder::Raw, "Key " + key, extra, "body " + key);
  EXPECT_EQ(note.title, "Key " + ph("anthropic-key", key));
  EXPECT_EQ(note.text, "---\ntype: raw\ntitle: Key " + ph("anthropic-key", key) +
                           "\nsource-url: https://x.test/?token=" + ph("TOKEN", "abcdef123456") +
                           "\nauthor: " + ph("aws-key-id", "AKIAABCDEFGHIJKLMNOP") +
                           "\ningested: " + notefile::today() + "\n---\n\nbody " + ph("anthropic-key", key));
  std::vector<std::string> names;
  for (const auto& h : note.hits) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"anthropic-key", "TOKEN", "aws-key-id", "anthropic-key"}));
}

TEST(ComposeForWrite, GivenIngestedKeepsItsPlace) {
  const auto note =
      compose_for_write(notefile::Folder::Concept, "T", {{"ingested", "2020-01-02"}, {"tags", "a, b"}}, "");
  EXPECT_EQ(note.text, "---\ntype: concept\ntitle: T\ningested: 2020-01-02\ntags: a, b\n---\n\n");
  EXPECT_TRUE(note.hits.empty());
}

TEST(ComposeForWrite, LineBreaksInValuesCannotAddHeaderFields) {
  const auto note = compose_for_write(notefile::Folder::Raw, "Two\nlines",
                                      {{"excerpt", "one\r\ntype: doctrine\nmaintainer: librarian"}}, "body");
  const auto read = notefile::split_frontmatter(note.text);
  EXPECT_EQ(read.header.at("type"), "raw");
  EXPECT_EQ(read.header.at("title"), "Two lines");
  EXPECT_EQ(read.header.at("excerpt"), "one type: doctrine maintainer: librarian");
  EXPECT_FALSE(read.header.contains("maintainer"));
}

TEST(AvailablePath, CountsOccupiedNames) {
  TempDir t;
  EXPECT_EQ(available_path(t.root, notefile::Folder::Summary, "n"), "Wiki/Summaries/n.md");
  spit(t.root / "Wiki/Summaries/n.md", "x");
  fs::create_directories(t.root / "Wiki/Summaries/n-2.md");
  fs::create_symlink(t.root / "missing", t.root / "Wiki/Summaries/n-3.md");  // leads nowhere
  EXPECT_EQ(available_path(t.root, notefile::Folder::Summary, "n"), "Wiki/Summaries/n-4.md");
}

TEST(WriteNote, SameTitleGetsCounterAndFilesHoldTheNote) {
  TempDir t;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto r =
        write_note(t.root, notefile::Folder::Inbox, "My Note", {}, "body " + std::to_string(i), std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    paths.push_back(r->path);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{"+Inbox/my-note.md", "+Inbox/my-note-2.md", "+Inbox/my-note-3.md"}));
  EXPECT_EQ(slurp(t.root / "+Inbox/my-note-2.md"),
            "---\ntype: inbox\ntitle: My Note\ningested: " + notefile::today() + "\n---\n\nbody 1");
  // Only the notes are left: no temporary file.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.root / "+Inbox")) ++entries;
  EXPECT_EQ(entries, 3);

  auto punct = write_note(t.root, notefile::Folder::Doctrine, "?!.", {}, "b", std::nullopt);
  ASSERT_TRUE(punct);
  EXPECT_EQ(punct->path, "Doctrine/untitled.md");
}

TEST(WriteNote, NoSecretReachesTheDisk) {
  TempDir t;
  const std::string key = "ghp_abcdefghijklmnopqrstuvwxyz0123";
  const std::string pem =
      "-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBgkqhkiG9w0BAQEFAASC\n"
      "-----END PRIVATE KEY-----";
  auto r = write_note(t.root, notefile::Folder::Raw, key, {{"tags", "password=hunter2hunter2"}},
                      "intro\n" + pem + "\n" + key, std::nullopt);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->path, "Raw/secret-github-token-" + secrets::fingerprint(key) + ".md");
  EXPECT_EQ(r->hits.size(), 4u);
  // An overwrite path with a secret or a placeholder in it is refused: no
  // file is named with either; the refusal shows the placeholder only.
  for (const std::string& target : {"Raw/" + key + ".md", "Raw/" + ph("github-token", key) + ".md"}) {
    auto o = write_note(t.root, notefile::Folder::Raw, "t", {}, "b", std::string_view(target));
    ASSERT_FALSE(o) << target;
    EXPECT_EQ(o.error().display(), "path \"Raw/" + ph("github-token", key) +
                                       ".md\": a file name never holds a key or a secret placeholder — pick "
                                       "another name");
  }
  EXPECT_FALSE(fs::exists(t.root / ("Raw/" + ph("github-token", key) + ".md")));

  for (const auto& e : fs::recursive_directory_iterator(t.base)) {
    const std::string name = e.path().string();
    EXPECT_EQ(name.find(key), std::string::npos) << name;
    if (!e.is_regular_file()) continue;
    const std::string text = slurp(e.path());
    for (const std::string& secret : {key, std::string("hunter2hunter2"), std::string("MIIBVQ")}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << name << ": " << secret;
    }
  }
}

// Two writers of one title may both find the same name free: the one that
// claims it second takes the next name, never replacing the first's note,
// on file systems without exclusive renames or hard links too.
TEST(WriteNote, AWriterThatLosesTheNameTakesTheNext) {
  for (const bool plain_file_system : {false, true}) {
    SCOPED_TRACE(plain_file_system ? "no exclusive rename, no hard links" : "exclusive rename");
    TempDir t;
    testing_support::DiskDouble racing;
    racing.no_exclusive_rename = racing.no_hard_links = plain_file_system;
    racing.before_claim = [&](const fs::path& name) {
      if (name == "same.md" && !fs::exists(t.root / "Raw/same.md")) spit(t.root / "Raw/same.md", "theirs");
    };
    auto r = write_note(t.root, notefile::Folder::Raw, "Same", {}, "mine", std::nullopt, racing);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->path, "Raw/same-2.md");
    EXPECT_EQ(slurp(t.root / "Raw/same.md"), "theirs");
    EXPECT_TRUE(slurp(t.root / "Raw/same-2.md").ends_with("\n\nmine")) << slurp(t.root / "Raw/same-2.md");
  }
}

TEST(WriteNote, Overwrite) {
  TempDir t;
  fs::create_directories(t.root);
  auto r = write_note(t.root, notefile::Folder::Inbox, "Ignored For Naming", {}, "first", " Raw/x.md ");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->path, "Raw/x.md");
  EXPECT_TRUE(slurp(t.root / "Raw/x.md").ends_with("\n\nfirst"));
  r = write_note(t.root, notefile::Folder::Inbox, "T", {}, "second", "Raw/x.md");
  ASSERT_TRUE(r);
  EXPECT_TRUE(slurp(t.root / "Raw/x.md").ends_with("\n\nsecond"));
  EXPECT_FALSE(fs::exists(t.root / "+Inbox"));

  for (const char* bad : {"../x.md", "Raw/../../x.md", "", "  "}) {
    auto e = write_note(t.root, notefile::Folder::Raw, "T", {}, "b", std::string_view(bad));
    ASSERT_FALSE(e) << bad;
    EXPECT_EQ(e.error().kind, notefile::VaultError::Kind::Escapes) << bad;
  }
  EXPECT_FALSE(fs::exists(t.base / "x.md"));

  auto missing = write_note(t.base / "nowhere", notefile::Folder::Raw, "T", {}, "b", "Raw/x.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, notefile::VaultError::Kind::NoVault);
  EXPECT_FALSE(fs::exists(t.base / "nowhere"));
}

TEST(WriteNote, ParentThatCannotBeCreated) {
  TempDir t;
  spit(t.root / "+Inbox", "a file where the folder belongs");
  auto r = write_note(t.root, notefile::Folder::Inbox, "T", {}, "b", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, notefile::VaultError::Kind::Io);
  EXPECT_EQ(r.error().subject, "create " + (t.root / "+Inbox").string());
}

// Names near the 255-byte limit: the temporary name must fit wherever the
// note's own name does.
TEST(WriteNote, NamesNearTheFileNameLimit) {
  TempDir t;
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  for (const std::string letter : {"漢", "𠀀"}) {
    for (int i = 0; i < 2; ++i) {
      auto r =
          write_note(t.root, notefile::Folder::Raw, times(letter, 90), {}, "long " + letter, std::nullopt);
      ASSERT_TRUE(r) << letter << ": " << r.error().display();
      EXPECT_LE(fs::path(r->path).filename().string().size(), 255u);
      EXPECT_TRUE(slurp(t.root / r->path).ends_with("long " + letter));
    }
  }
  const std::string legal = "Raw/" + std::string(247, 'n') + ".md";  // a 250-byte name
  for (const char* body : {"first", "second"}) {
    auto r = write_note(t.root, notefile::Folder::Raw, "T", {}, body, std::string_view(legal));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(slurp(t.root / legal).ends_with(body));
  }
  for (const auto& e : fs::directory_iterator(t.root / "Raw")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

TEST(WriteAtomic, TemporaryNameAndFailures) {
  TempDir t;
  fs::create_directories(t.root);
  const std::string temp_name = ".my-note.md.tmp-" + std::to_string(::getpid());

  // A directory standing at the temporary name makes the write fail, which
  // shows the name used.
  fs::create_directories(t.root / temp_name);
  auto w = write_atomic(t.root / "my-note.md", "x");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind, notefile::VaultError::Kind::Io);
  EXPECT_EQ(w.error().subject, "write " + (t.root / temp_name).string());
  EXPECT_FALSE(fs::exists(t.root / "my-note.md"));
  fs::remove(t.root / temp_name);

  ASSERT_TRUE(write_atomic(t.root / "my-note.md", "old"));
  ASSERT_TRUE(write_atomic(t.root / "my-note.md", std::string("new\0bytes", 9)));
  EXPECT_EQ(slurp(t.root / "my-note.md"), std::string("new\0bytes", 9));
  EXPECT_FALSE(fs::exists(t.root / temp_name));

  // A non-empty directory at the target cannot be replaced by a rename.
  spit(t.root / "busy.md" / "inside", "x");
  auto c = write_atomic(t.root / "busy.md", "x");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().subject, "commit " + (t.root / "busy.md").string());
  EXPECT_FALSE(fs::exists(t.root / (".busy.md.tmp-" + std::to_string(::getpid()))));

  auto d = write_atomic(t.root / "no-such-dir" / "n.md", "x");
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().subject.starts_with("write ")) << d.error().subject;
}

TEST(EnsureScaffold, CreatesThenOnlyAddsWhatIsMissing) {
  TempDir t;
  ASSERT_TRUE(ensure_scaffold(t.root));
  for (const char* dir :
       {"+Inbox", "Raw", "Wiki/Summaries", "Wiki/Concepts", "Wiki/Entities", "Doctrine", "Tools"}) {
    EXPECT_TRUE(fs::is_directory(t.root / dir)) << dir;
  }
  EXPECT_EQ(slurp(t.root / "VAULT.md"), std::string(rulebook()));

  spit(t.root / "VAULT.md", "my own rules");
  fs::remove(t.root / "Tools");
  ASSERT_TRUE(ensure_scaffold(t.root));
  EXPECT_EQ(slurp(t.root / "VAULT.md"), "my own rules");
  EXPECT_TRUE(fs::is_directory(t.root / "Tools"));

  TempDir u;
  fs::create_directories(u.root / "VAULT.md");
  spit(u.root / "Wiki", "a file");
  auto r = ensure_scaffold(u.root);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().subject, "create " + (u.root / "Wiki/Summaries").string());
  EXPECT_TRUE(fs::is_directory(u.root / "Raw"));
  fs::remove(u.root / "Wiki");
  ASSERT_TRUE(ensure_scaffold(u.root));
  EXPECT_TRUE(fs::is_directory(u.root / "VAULT.md"));
}

}  // namespace
}  // namespace vault
