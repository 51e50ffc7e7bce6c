// The capture verb, end to end: arguments, body, folder, report, redaction,
// index warnings, replacement.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

using testing_support::slurp;

class NoteVerb : public ::testing::Test {
 protected:
  TempDir t;
  fs::path vault = t.path / "vault";
  fs::path index = t.path / "cache" / "index.db";

  ProgramResult note(std::vector<std::string> args, std::string input = "Body text\n") {
    args.insert(args.begin(), "note");
    return run_program({.args = args,
                        .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}},
                        .input = input});
  }
  ProgramResult verb(std::vector<std::string> args) {
    return run_program(
        {.args = args, .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}}});
  }
};

TEST_F(NoteVerb, CapturesStdinAndFindsItAgain) {
  auto r = note({"What I learned", "--tags", " , ,", "--url", ""}, "Gradient noise scale matters.\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Raw/what-i-learned.md\n");
  EXPECT_EQ(r.err, "");
  const std::string text = slurp(vault / "Raw/what-i-learned.md");
  EXPECT_EQ(text.rfind("---\ntype: raw\ntitle: What I learned\ningested: ", 0), 0u) << text;
  EXPECT_NE(text.find("\n---\n\nGradient noise scale matters.\n"), std::string::npos);
  EXPECT_EQ(text.find("tags"), std::string::npos);
  EXPECT_EQ(text.find("source-url"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(vault / "VAULT.md"));
  for (const char* d :
       {"+Inbox", "Raw", "Wiki/Summaries", "Wiki/Concepts", "Wiki/Entities", "Doctrine", "Tools"}) {
    EXPECT_TRUE(fs::is_directory(vault / d)) << d;
  }
  auto s = verb({"search", "gradient"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out.rfind("Raw/what-i-learned.md\tWhat I learned\t", 0), 0u) << s.out << s.err;
  // The same title again gets the next free name.
  EXPECT_EQ(note({"What I learned"}).out, "Raw/what-i-learned-2.md\n");
  EXPECT_EQ(note({"What I learned"}).out, "Raw/what-i-learned-3.md\n");
}

TEST_F(NoteVerb, FieldsFolderAndFile) {
  std::ofstream(t.path / "body.md") << "From a file\n";
  auto r = note({"T", "--folder", " CONCEPT ", "--tags", "a, b", "--url", "https://x.test/p", "--file",
                 (t.path / "body.md").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wiki/Concepts/t.md\n");
  const std::string text = slurp(vault / "Wiki/Concepts/t.md");
  EXPECT_EQ(
      text.rfind("---\ntype: concept\ntitle: T\nsource-url: https://x.test/p\ntags: a, b\ningested: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n\nFrom a file\n"), std::string::npos);
  auto empty_title = note({""});
  EXPECT_EQ(empty_title.out, "Raw/untitled.md\n");
  EXPECT_EQ(slurp(vault / "Raw/untitled.md").find("title:"), std::string::npos);
}

TEST_F(NoteVerb, UsageAndInputFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "x", 2, "a title is required — try `vorna quelm note \"What I learned\" < notes.md`"},
      {{"a", "b c"}, "x", 2, "one title only (got 2) — quote it: `vorna quelm note \"a b c\"`"},
      {{"t"}, " \n\t\u3000", 2, "empty body — pipe markdown on stdin or pass --file <path>"},
      {{"t", "--folder", "wiki"}, " ", 2, "empty body — pipe markdown on stdin or pass --file <path>"},
      {{"t", "--folder", "wiki"},
       "x",
       2,
       "unknown folder \"wiki\" — use one of inbox, raw, summary, concept, entity, doctrine"},
      {{"t", "--file", "/nonexistent/b.md"},
       "",
       1,
       "cannot read /nonexistent/b.md: No such file or directory"},
      {{"t"}, "bad \xff", 1, "read stdin: stream did not contain valid UTF-8"},
      {{"t", "--folder"}, "x", 2, "--folder needs a value"},
  };
  for (const auto& c : cases) {
    auto r = note(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorna-quelm: " + c.err + "\n");
  }
  EXPECT_FALSE(fs::exists(vault));
}

TEST_F(NoteVerb, DryRunWritesNothing) {
  auto r = note({"Dry", "--dry-run", "--json", "--overwrite", "../x.md"}, "body");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("---\ntype: raw\ntitle: Dry\ningested: ", 0), 0u);
  EXPECT_TRUE(r.out.ends_with("\n---\n\nbody\n"));
  EXPECT_FALSE(fs::exists(vault));
  EXPECT_FALSE(fs::exists(index));
}

TEST_F(NoteVerb, BodyHeaderIsMergedIntoTheNotesOwn) {
  const fs::path draft = t.path / "draft.md";
  std::ofstream(draft)
      << "---\ntitle: Draft\ntags: [x, y]\nauthor: 'Cal Newport''s'\n"
         "api_key: abcdefghijklmnopqrstu123\nsummary: >-\n  folded\n  text\n---\n\n# Heading\n";
  const std::string merged_tail =
      "author: Cal Newport's\napi_key: <<SECRET:API_KEY#6c1f>>\nsummary: folded text\n---\n\n# Heading\n";
  auto dry = note({"Real", "--file", draft.string(), "--tags", "a", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out.rfind("---\ntype: raw\ntitle: Real\ntags: a\ningested: ", 0), 0u) << dry.out;
  EXPECT_TRUE(dry.out.ends_with(merged_tail + "\n")) << dry.out;
  EXPECT_NE(dry.err.find("redacted 1 secret(s) before writing (API_KEY)"), std::string::npos);

  auto r = note({"Real", "--file", draft.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(vault / "Raw/real.md");
  EXPECT_EQ(text.find("Draft"), std::string::npos) << text;
  EXPECT_NE(text.find("\ningested: "), std::string::npos) << text;
  EXPECT_NE(text.find("\ntags: x, y\nauthor"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(merged_tail)) << text;

  // Text between two rules is body, not a header.
  auto rule = note({"Rule", "--dry-run"}, "---\nJust a rule\n---\nbody\n");
  EXPECT_TRUE(rule.out.ends_with("---\n\n---\nJust a rule\n---\nbody\n\n")) << rule.out;
}

TEST_F(NoteVerb, MistypedOptionsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"X", "--dryrun"}, "vorna-quelm: unknown option --dryrun — did you mean --dry-run?\n"},
      {{"X", "--folder=inbox", "--tags=a,b"},
       "vorna-quelm: unknown option --folder=inbox — write `--folder inbox`\n"},
  };
  for (const auto& c : cases) {
    auto r = note(c.args, "body");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(vault));
  // A foreign option far from every option of the verb is still ignored.
  auto r = note({"X", "--frobnicate"}, "body");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Raw/x.md\n");
}

TEST_F(NoteVerb, SecretsAreRedactedAndReported) {
  const std::string key = "sk-ant-api03-" + std::string(40, 'A') + "9z";
  auto r = note({"Keys", "--json"}, "my key is " + key + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(vault / "Raw/keys.md");
  EXPECT_EQ(text.find(key), std::string::npos);
  EXPECT_NE(text.find("<<SECRET:anthropic-key#"), std::string::npos);
  EXPECT_NE(
      r.out.find("\"redactions\":[{\"name\":\"anthropic-key\",\"placeholder\":\"<<SECRET:anthropic-key#"),
      std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with(",\"index_warning\":null}\n")) << r.out;
  EXPECT_EQ(r.err,
            "vorna-quelm: redacted 1 secret(s) before writing (anthropic-key) — the note records that they "
            "existed, not what they were; rotate anything live\n");
}

TEST_F(NoteVerb, IndexTroubleIsOnlyAWarning) {
  std::ofstream(t.path / "blocker") << "a file where a directory should be";
  index = t.path / "blocker" / "index.db";
  auto r = note({"Kept", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(vault / "Raw/kept.md"));
  EXPECT_EQ(r.out.find("\"index_warning\":null"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("vorna-quelm: note written but not indexed ("), std::string::npos);
  EXPECT_TRUE(r.err.ends_with(") — run `vorna quelm reindex --all`\n")) << r.err;
}

TEST_F(NoteVerb, OverwriteStaysInsideTheVault) {
  ASSERT_EQ(note({"first"}).status, 0);
  auto out = note({"x", "--overwrite", "../escape.md"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err,
            "vorna-quelm: path \"../escape.md\" escapes the vault: give a vault-relative path such as "
            "`Raw/note.md` (see `vorna quelm list`)\n");
  EXPECT_FALSE(fs::exists(t.path / "escape.md"));
  auto in = note({"Replaced", "--overwrite", "Raw/first.md"}, "new body");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "Raw/first.md\n");
  EXPECT_NE(slurp(vault / "Raw/first.md").find("title: Replaced"), std::string::npos);
  auto deeper = note({"Deep", "--overwrite", "Wiki/New/x.md"}, "b");
  EXPECT_EQ(deeper.status, 0) << deeper.err;
  EXPECT_TRUE(fs::exists(vault / "Wiki/New/x.md"));
}

}  // namespace
