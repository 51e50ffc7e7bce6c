// Auditing the vault: where secrets stand, fixing them in place, and the
// Markdown files the index leaves out.
#include "vault/audit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "secrets/redact.h"
#include "testing/files.h"

namespace fs = std::filesystem;

namespace {

using testing_support::slurp;
using testing_support::spit;

// Fake credentials built at run time, so that no scanner flags this file.
std::string token() { return std::string("gh") + "p_" + std::string(30, 'Z') + "9y8x7w"; }
std::string pem() {
  return std::string("-----BEGIN ") + "RSA PRIVATE KEY-----\nMIIabc\ndef\n-----END RSA PRIVATE KEY-----";
}

TEST(SecretLines, NamesTheLineAndRuleOfEachSecret) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"a\nb\nx " + token() + " y\n", {{3, "github-token"}}},
      {token() + " " + token() + "\n", {{1, "github-token"}, {1, "github-token"}}},
      {"top\n" + pem() + "\nthen " + token(), {{2, "pem-block"}, {6, "github-token"}}},
      {"<" + token() + ">\n", {{1, "github-token"}}},
      {"DB_PASSWORD=\"s3cretValue99x\"\nnext\n", {{1, "DB_PASSWORD"}}},
      {"already <<SECRET:jwt#abcd>> here\n\n" + token(), {{3, "github-token"}}},
  };
  const secrets::SecretRedactor redactor;
  for (const auto& c : cases) {
    const auto redacted = redactor.redact(c.text);
    EXPECT_EQ(vault::secret_lines(c.text, redacted.text), c.expected) << c.text;
  }
}

class AuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quelm-audit-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(AuditTest, FindsSecretsFixesThemAndListsFilesTheIndexLeavesOut) {
  spit(root / "VAULT.md", "rules\n");
  spit(root / "Raw/clean.md", "# Clean\n");
  spit(root / "Raw/leak.md", "---\ntitle: Leak\n---\n\nkey " + token() + "\n");
  spit(root / "Notes/loose.md", "# Loose, with " + token() + "\n");
  spit(root / "Raw/shout.MD", "# Shout\n");
  spit(root / "Raw/.hidden.md", "# Hidden\n");
  spit(root / "Tools/readme.md", "# Tools\n");
  spit(root / ".obsidian/cache.md", "never read " + token());

  auto r = vault::audit_vault(root, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->scanned, 6u);
  ASSERT_EQ(r->secrets.size(), 2u);
  EXPECT_EQ(r->secrets[0].path, "Notes/loose.md");
  EXPECT_EQ(r->secrets[1].path, "Raw/leak.md");
  EXPECT_EQ(r->secrets[1].line, 5u);
  EXPECT_EQ(r->secrets[1].rule, "github-token");
  std::map<std::string, std::string> left_out;
  for (const auto& e : r->not_indexed) left_out[e.path] = e.reason;
  EXPECT_EQ(left_out.size(), 4u);
  EXPECT_NE(left_out["Notes/loose.md"].find("outside the six folder directories"), std::string::npos);
  EXPECT_NE(left_out["Raw/shout.MD"].find(".md"), std::string::npos);
  EXPECT_NE(left_out["Raw/.hidden.md"].find("hidden"), std::string::npos);
  EXPECT_NE(left_out["Tools/readme.md"].find("Tools/"), std::string::npos);
  EXPECT_NE(slurp(root / "Raw/leak.md").find(token()), std::string::npos) << "without --fix nothing changes";

  auto fixed = vault::audit_vault(root, true);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->fixed, (std::vector<std::string>{"Notes/loose.md", "Raw/leak.md"}));
  EXPECT_EQ(slurp(root / "Raw/leak.md").find(token()), std::string::npos);
  EXPECT_NE(slurp(root / "Raw/leak.md").find("<<SECRET:github-token#"), std::string::npos);
  EXPECT_TRUE(vault::audit_vault(root, false)->secrets.empty());
}

TEST_F(AuditTest, MissingVaultIsNoVault) {
  auto r = vault::audit_vault(root / "nowhere", false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, notefile::VaultError::Kind::NoVault);
}

}  // namespace
