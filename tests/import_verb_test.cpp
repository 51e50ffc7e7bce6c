// import and audit as a user runs them: usage errors, the report forms and
// no secret in anything the program prints or stores.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/program.h"
#include "util/json.h"

using testing_support::ProgramResult;
namespace fs = std::filesystem;

namespace {

using testing_support::slurp;

// A fake token of the GitHub form, built at run time.
std::string planted() { return std::string("gh") + "p_" + std::string(33, 'Q') + "7k6j5h4"; }

class ImportVerb : public testing_support::VaultTest {
 protected:
  fs::path source() {
    const fs::path src = tmp.path / "dendron";
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "vault/testdata/import/dendron", src, fs::copy_options::recursive);
    // The secret also in a file name and a dangling link, which the report shows.
    std::ofstream(src / "projects.alpha.md", std::ios::app)
        << "\nAPI_TOKEN=" << planted() << "\n[[" << planted() << "]]\n";
    std::ofstream(src / (planted() + ".md")) << "# Named badly\n";
    return src;
  }
};

TEST_F(ImportVerb, UsageFailures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_part;
  };
  const std::vector<Case> cases = {
      {{"import"}, 2, "a source directory is required"},
      {{"import", "a", "b"}, 2, "one source directory"},
      {{"import", tmp.path.string(), "--links", "roam"}, 2, "unknown link style \"roam\""},
      {{"import", tmp.path.string(), "--folder", "wiki"}, 2, "unknown folder \"wiki\""},
      {{"import", (tmp.path / "missing").string()}, 1, "import source"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_in_vault(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  fs::create_directories(vault / "Raw/old");
  const ProgramResult inside = run_in_vault({"import", (vault / "Raw/old").string()});
  EXPECT_EQ(inside.status, 1);
  EXPECT_NE(inside.err.find("lies inside it"), std::string::npos);
}

TEST_F(ImportVerb, JsonReportThenAuditFindsNothingLeft) {
  const fs::path src = source();
  const ProgramResult r = run_in_vault({"import", src.string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = util::Json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"source", "folder", "dialect", "dialect_from", "dry_run", "imported",
                                      "updated", "unchanged", "changed", "skipped", "renamed", "failed",
                                      "secrets", "links_rewritten", "links_dangling", "attachments_copied",
                                      "attachments_skipped", "conflicts", "reindex"}));
  EXPECT_EQ(j["imported"].size(), 4u);
  // The assignment and the file name (in `imported-from`); the link now
  // names the badly named note by its title.
  EXPECT_EQ(j["secrets"]["github-token"], 2) << r.out;
  EXPECT_EQ(j["renamed"].size(), 1u);
  EXPECT_EQ(j["renamed"][0]["path"], "Raw/named-badly.md");
  EXPECT_EQ(j["reindex"]["indexed"], 4);

  // Nowhere: not in the report, the vault, the index or its journal.
  EXPECT_EQ(r.out.find(planted()), std::string::npos);
  EXPECT_EQ(r.err.find(planted()), std::string::npos);
  for (const auto& e : fs::recursive_directory_iterator(tmp.path)) {
    if (!e.is_regular_file() || e.path().string().starts_with(src.string())) continue;
    EXPECT_EQ(slurp(e.path()).find(planted()), std::string::npos) << e.path();
    EXPECT_EQ(e.path().string().find(planted()), std::string::npos);
  }

  const ProgramResult again = run_in_vault({"import", src.string()});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("imported 0 · updated 0 · unchanged 4"), std::string::npos) << again.out;

  const ProgramResult audit = run_in_vault({"audit"});
  EXPECT_EQ(audit.status, 0);
  EXPECT_EQ(audit.out, "scanned 4 · secrets 0 in 0 file(s) · fixed 0 · not indexed 0\n");
}

// A note changed on both sides since its import: --update keeps the vault
// copy, writes the source's version beside it and says so in both forms.
TEST_F(ImportVerb, UpdateReportsANoteChangedOnBothSides) {
  const fs::path src = source();
  ASSERT_EQ(run_in_vault({"import", src.string()}).status, 0);
  const fs::path note = vault / "Raw/root.md";
  std::ofstream(note, std::ios::app) << "\nMy own line.\n";
  const std::string edited = slurp(note);
  std::ofstream(src / "root.md", std::ios::app) << "\nTheir new line.\n";

  const ProgramResult text = run_in_vault({"import", src.string(), "--update"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("conflict\tRaw/root (incoming).md\troot.md\tchanged at the source and in the vault "
                          "since the import — Raw/root.md is kept as edited"),
            std::string::npos)
      << text.out;
  EXPECT_TRUE(text.out.ends_with(" · conflicts 1\n")) << text.out;
  EXPECT_EQ(slurp(note), edited);
  EXPECT_NE(slurp(vault / "Raw/root (incoming).md").find("Their new line."), std::string::npos);

  const ProgramResult json = run_in_vault({"import", src.string(), "--update", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto j = util::Json::parse(json.out);
  ASSERT_EQ(j["conflicts"].size(), 1u) << json.out;
  EXPECT_EQ(j["conflicts"][0]["source"], "root.md");
  EXPECT_EQ(j["conflicts"][0]["path"], "Raw/root (incoming).md");
  EXPECT_EQ(slurp(note), edited);
}

TEST_F(ImportVerb, AuditFixesFilesPlacedByHand) {
  fs::create_directories(vault / "Raw");
  fs::create_directories(vault / "Notes");
  std::ofstream(vault / "Raw/hand.md") << "# By hand\n\ntoken: " << planted() << "\n";
  std::ofstream(vault / "Notes/elsewhere.md") << "# Elsewhere\n";
  ASSERT_EQ(run_in_vault({"reindex"}).status, 0);

  const ProgramResult found = run_in_vault({"audit"});
  EXPECT_EQ(
      found.out,
      "secret\tRaw/hand.md\t3\tgithub-token\n"
      "not-indexed\tNotes/elsewhere.md\toutside the six folder directories — move it under one, or bring it "
      "in with `vorna quelm import`\n"
      "scanned 2 · secrets 1 in 1 file(s) · fixed 0 · not indexed 1 — run `vorna quelm audit --fix` to "
      "redact them in place\n");
  const ProgramResult fixed = run_in_vault({"audit", "--fix", "--json"});
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  const auto j = util::Json::parse(fixed.out);
  EXPECT_EQ(j["fixed"], util::Json::array({"Raw/hand.md"}));
  EXPECT_EQ(slurp(vault / "Raw/hand.md").find(planted()), std::string::npos);
  const ProgramResult search = run_in_vault({"search", "token"});
  EXPECT_EQ(search.out.find(planted()), std::string::npos);
  EXPECT_NE(search.out.find("Raw/hand.md"), std::string::npos) << "the index was refreshed";
}

}  // namespace
