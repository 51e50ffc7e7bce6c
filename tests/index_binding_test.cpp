// Two vaults and the one default index between them (VORNA_VAULT set,
// VORNA_VAULT_INDEX not), run as a user would: neither ever lists, finds or
// prunes the other's notes.
#include <gtest/gtest.h>

#include "store/sqlite.h"
#include "testing/files.h"
#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::spit;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

class IndexBinding : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path home = tmp.path / "home";
  fs::path a = tmp.path / "a";
  fs::path b = tmp.path / "b";
  fs::path index = home / ".claude/zumaro-cache/vault-index.db";

  void SetUp() override {
    spit(a / "Raw/alpha.md", "# Alpha\n\nA walrus on ice.\n");
    spit(a / "Raw/apex.md", "# Apex\n\nA walrus at the top.\n");
    spit(b / "Raw/beta.md", "# Beta\n\nA walrus in the other vault.\n");
  }

  ProgramResult in(const fs::path& vault, std::vector<std::string> args, std::string input = "") {
    return run_program({.args = std::move(args),
                        .env = {{"HOME", home.string()},
                                {"VORNA_VAULT", vault.string()},
                                {"VORNA_VAULT_INDEX", std::nullopt}},
                        .input = std::move(input),
                        .timeout = std::chrono::seconds(60)});
  }

  std::string doctor_head(const fs::path& vault, int on_disk, int indexed) {
    return "vault root   " + vault.string() +
           "\n             exists, NOT scaffolded (a write will scaffold it)\n" + "index        " +
           index.string() + "\nnotes        " + std::to_string(on_disk) + " on disk · " +
           std::to_string(indexed) + " indexed\n";
  }
};

TEST_F(IndexBinding, ListSearchAndReindexStayWithinTheirVault) {
  ASSERT_EQ(in(a, {"reindex"}).out, "scanned 2 · indexed 2 · unchanged 0 · pruned 0\n");
  // B's reindex prunes none of A's rows: they were never B's. It says whose
  // they were.
  const auto rebound = in(b, {"reindex"});
  ASSERT_EQ(rebound.out, "scanned 1 · indexed 1 · unchanged 0 · pruned 0\n");
  EXPECT_EQ(rebound.err, "vorna-quelm: the index was bound to the vault " + a.string() +
                             " — vaults that share one index file take turns rebuilding it; set "
                             "VORNA_VAULT_INDEX to give each vault its own\n");
  EXPECT_EQ(in(b, {"list"}).out, "Raw/beta.md\traw\tBeta\n");
  EXPECT_EQ(in(b, {"search", "walrus"}).out, "Raw/beta.md\tBeta\t# Beta  A walrus in the other vault. \n");

  // Completion never rebuilds: it offers nothing from an index not A's.
  EXPECT_EQ(in(a, {"completion", "--notes", "Raw/"}).out, "");

  // A gets its notes back, rebuilt, and only its own.
  for (int round = 0; round < 2; ++round) {
    const auto listed = in(a, {"list", "--json"});
    EXPECT_EQ(testing_support::listed_paths(listed.out),
              (std::set<std::string>{"Raw/alpha.md", "Raw/apex.md"}));
    const auto found = in(a, {"search", "walrus", "--json"});
    EXPECT_EQ(found.out.find("beta"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("Raw/alpha.md"), std::string::npos) << found.out;
    EXPECT_EQ(in(a, {"reindex"}).out, "scanned 2 · indexed 0 · unchanged 2 · pruned 0\n");
  }
  EXPECT_EQ(in(a, {"completion", "--notes", "Raw/"}).out, "Raw/alpha.md\nRaw/apex.md\n");

  // A note written in B goes to B's index, and never shows from A.
  ASSERT_EQ(in(b, {"note", "Gamma walrus", "--folder", "raw"}, "A gamma walrus.\n").status, 0);
  EXPECT_EQ(in(b, {"search", "walrus", "-n", "5"}).out.find("alpha"), std::string::npos);
  EXPECT_EQ(in(a, {"search", "gamma"}).out, "");
  EXPECT_EQ(in(b, {"search", "gamma"}).out.substr(0, 22), "Raw/gamma-walrus.md\tGa");
}

TEST_F(IndexBinding, DoctorNamesTheOtherVaultWithoutCountingItsNotes) {
  ASSERT_EQ(in(a, {"reindex"}).status, 0);
  auto r = in(b, {"doctor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, doctor_head(b, 1, 0) + "bound to     " + a.string() +
                       " — another vault's index: the next command rebuilds it for this vault; set "
                       "VORNA_VAULT_INDEX to give each vault its own\n"
                       "drift        1 — run `vorna quelm reindex --all` to re-derive the index\n");
  // The JSON object keeps its members; the other vault is named beside it.
  auto j = in(b, {"doctor", "--json"});
  EXPECT_NE(j.out.find("\"notes_on_disk\":1,\"notes_indexed\":0,\"drift\":1,\"index_error\":null}\n"),
            std::string::npos)
      << j.out;
  EXPECT_NE(j.err.find("bound to     " + a.string()), std::string::npos) << j.err;
  // Doctor only reports: the index is still A's, untouched.
  EXPECT_EQ(in(a, {"doctor"}).out, doctor_head(a, 2, 2));

  ASSERT_EQ(in(b, {"list"}).status, 0);
  EXPECT_EQ(in(b, {"doctor"}).out, doctor_head(b, 1, 1));
  EXPECT_EQ(in(b, {"doctor", "--json"}).err, "");
}

// An index written before vaults were recorded holds notes nobody can say
// were whose: the first command rebuilds it for its vault.
TEST_F(IndexBinding, AnIndexWithoutARecordIsRebuiltForTheVault) {
  ASSERT_EQ(in(b, {"reindex"}).status, 0);
  {
    auto db = store::Connection::open(index, store::Connection::Mode::Existing);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("DROP TABLE vault_binding"));
  }
  EXPECT_EQ(in(a, {"search", "walrus", "--json"}).out.find("beta"), std::string::npos);
  const auto listed = in(a, {"list", "--json"});
  EXPECT_EQ(testing_support::listed_paths(listed.out),
            (std::set<std::string>{"Raw/alpha.md", "Raw/apex.md"}));
}

}  // namespace
