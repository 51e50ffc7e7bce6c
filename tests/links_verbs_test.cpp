// links, tags, the --tag and --folder filters, mv and edit, run as a user
// would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <ranges>

#include "testing/program.h"
#include "testing/terminal.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::run_at_terminal;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TerminalStream;
namespace fs = std::filesystem;

namespace {

class VaultVerbs : public testing_support::VaultTest {
 protected:
  ProgramResult run(std::vector<std::string> args,
                    std::map<std::string, std::optional<std::string>> env = {}) {
    ProgramRun r;
    r.args = std::move(args);
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
    r.env.insert(env.begin(), env.end());
    return run_program(r);
  }
  void write(const std::string& rel, std::string_view text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) { return slurp(vault / rel); }
  // A script to stand in for the user's editor.
  std::string editor(const std::string& name, const std::string& body) {
    const fs::path p = tmp.path / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  // Aliased, heading and dangling links, a self-link, two notes answering to
  // one name, and an orphan.
  void small_vault() {
    write("Raw/alpha.md",
          "---\ntitle: Alpha\ntags: [ml, Research]\n---\n\nshared [[Beta]] and [[beta|the B]] and "
          "[[Missing One]] and [[Alpha]].\n");
    write("Raw/beta.md",
          "---\ntags: ml\n---\n\n# Beta\n\nshared back to [[alpha#Intro|A]], [[Missing-one]].\n");
    write("Wiki/Concepts/gamma.md", "---\ntitle: Gamma\ntags: [ml]\n---\n\nshared [[Ghost]]\n");
    write("Wiki/Concepts/alpha-2.md", "---\ntitle: Alpha\n---\n\nshared, a second note titled Alpha\n");
    write("Raw/lonely.md", "# Lonely\n\nno links\n");
    ASSERT_EQ(run({"reindex"}).status, 0);
  }
};

TEST_F(VaultVerbs, LinksShowsOutgoingAndBacklinks) {
  small_vault();
  auto r = run({"links", "Raw/alpha.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "out\tBeta\tRaw/beta.md\tlinks_to\n"
            "out\tMissing One\t(unresolved)\tlinks_to\n"
            "out\tAlpha\tRaw/alpha.md\tlinks_to\n"
            "in\tRaw/alpha.md\tAlpha\tlinks_to\n"
            "in\tRaw/beta.md\talpha\tlinks_to\n");
  EXPECT_EQ(run({"links", " ./Raw/beta.md", "--json"}).out,
            "{\"path\":\"Raw/beta.md\",\"outgoing\":[{\"name\":\"alpha\",\"path\":\"Raw/alpha.md\",\"kind\":"
            "\"links_to\"},{\"name\":\"Missing-one\",\"path\":null,\"kind\":\"links_to\"}],\"backlinks\":[{"
            "\"path\":\"Raw/alpha.md\",\"name\":\"Beta\",\"kind\":\"links_to\"}]}\n");
  // A missing or escaping note fails exactly as read does.
  for (const std::string bad : {"Raw/nope.md", "../alpha.md", "Raw"}) {
    auto links = run({"links", bad});
    auto read = run({"read", bad});
    EXPECT_EQ(links.status, 1);
    EXPECT_EQ(links.err, read.err);
    EXPECT_EQ(links.out, "");
  }
  EXPECT_EQ(run({"links"}).status, 2);
  EXPECT_EQ(run({"links", "--unresolved", "--orphans"}).status, 2);
}

TEST_F(VaultVerbs, UnresolvedAndOrphansOverTheVault) {
  small_vault();
  EXPECT_EQ(run({"links", "--unresolved"}).out,
            "Missing One\t2\tRaw/alpha.md\nMissing One\t2\tRaw/beta.md\nGhost\t1\tWiki/Concepts/gamma.md\n"
            // Two notes answer to Alpha; the links go to the smaller path.
            "ambiguous\tAlpha\tRaw/alpha.md\tWiki/Concepts/alpha-2.md\n");
  EXPECT_EQ(run({"links", "--unresolved", "--folder", "concept", "--json"}).out,
            "[{\"name\":\"Ghost\",\"count\":1,\"notes\":[\"Wiki/Concepts/gamma.md\"]}]\n");
  EXPECT_EQ(run({"links", "--orphans"}).out, "Raw/lonely.md\tLonely\nWiki/Concepts/alpha-2.md\tAlpha\n");
  EXPECT_EQ(run({"links", "--orphans", "--folder", "raw", "--json"}).out,
            "[{\"path\":\"Raw/lonely.md\",\"title\":\"Lonely\"}]\n");
  EXPECT_EQ(run({"links", "--orphans", "--folder", "wiki"}).status, 2);
  // A link whose target note was deleted is dangling again once the note
  // leaves the index.
  fs::remove(vault / "Raw/beta.md");
  ASSERT_EQ(run({"reindex"}).status, 0);
  EXPECT_EQ(run({"links", "--unresolved", "--folder", "raw"}).out,
            "Beta\t1\tRaw/alpha.md\nMissing One\t1\tRaw/alpha.md\n"
            "ambiguous\tAlpha\tRaw/alpha.md\tWiki/Concepts/alpha-2.md\n");
}

// Names taken from hand-placed files reach a terminal with their control
// characters escaped, in every verb's text lines.
TEST_F(VaultVerbs, TextLinesEscapeControlCharactersOfNames) {
  write("Raw/bell\x07name.md",
        "---\ntitle: \"Red \\e[31mTitle\"\ntags: [\"a\\e[2Jb\"]\n---\n\n[[Gho\x1bst]]\n");
  ASSERT_EQ(run({"reindex"}).status, 0);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"tags"},
                                             {"links", "Raw/bell\x07name.md"},
                                             {"links", "--unresolved"},
                                             {"completion", "--notes", "Raw/"},
                                             {"list"},
                                             {"mv", "Raw/bell\x07name.md", "Raw/rung.md", "--dry-run"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << args[0];
    EXPECT_EQ(r.out.find_first_of("\x07\x1b"), std::string::npos) << args[0] << ": " << r.out;
  }
}

TEST_F(VaultVerbs, TagsAndTagFilters) {
  small_vault();
  EXPECT_EQ(run({"tags"}).out, "ml\t3\nResearch\t1\n");
  EXPECT_EQ(run({"tags", "--json"}).out,
            "[{\"tag\":\"ml\",\"notes\":3},{\"tag\":\"Research\",\"notes\":1}]\n");
  auto paths = [&](std::vector<std::string> args) {
    std::string out;
    for (const auto& line : run(std::move(args)).out | std::views::split('\n')) {
      std::string l(line.begin(), line.end());
      if (!l.empty()) out += l.substr(0, l.find('\t')) + " ";
    }
    return out;
  };
  EXPECT_EQ(paths({"list", "--tag", "ml", "--tag", "Research"}), "Raw/alpha.md ");
  EXPECT_EQ(paths({"list", "--tag", "research"}), "");  // case counts
  EXPECT_EQ(paths({"list", "--tag", "ml", "--folder", "concept"}), "Wiki/Concepts/gamma.md ");
  EXPECT_EQ(paths({"search", "shared", "--tag", " Research "}), "Raw/alpha.md ");
  const auto concept_hits = paths({"search", "shared", "--folder", "concept"});
  EXPECT_NE(concept_hits.find("Wiki/Concepts/gamma.md"), std::string::npos);
  EXPECT_NE(concept_hits.find("Wiki/Concepts/alpha-2.md"), std::string::npos);
  EXPECT_EQ(concept_hits.find("Raw/"), std::string::npos);
  EXPECT_EQ(run({"list", "--tag"}).err, "vorna-quelm: --tag needs a value\n");
  EXPECT_EQ(run({"list", "--tag", " "}).status, 2);
  EXPECT_EQ(run({"search", "shared", "--folder", "bogus"}).status, 2);
}

TEST_F(VaultVerbs, MoveKeepsLinksLeadingToTheNote) {
  small_vault();
  write("Raw/plain-note.md", "no title here [[plain-note]]\n");
  write("Wiki/Entities/user.md",
        "# User\n\n[[plain-note|P]], [[Plain Note#Sec]], [[Beta]]\n```\n[[plain-note]]\n```\n");
  ASSERT_EQ(run({"reindex"}).status, 0);

  auto dry = run({"mv", "Raw/plain-note.md", "Raw/fresh-name.md", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "move\tRaw/plain-note.md\tRaw/fresh-name.md\nrewrite\tWiki/Entities/user.md\n");
  EXPECT_TRUE(fs::exists(vault / "Raw/plain-note.md"));
  EXPECT_FALSE(fs::exists(vault / "Raw/fresh-name.md"));

  auto r = run({"mv", "Raw/plain-note.md", "Raw/fresh-name.md", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"from\":\"Raw/plain-note.md\",\"to\":\"Raw/fresh-name.md\",\"rewritten\":[\"Wiki/Entities/"
            "user.md\"],\"dry_run\":false,\"index_warning\":null}\n");
  EXPECT_FALSE(fs::exists(vault / "Raw/plain-note.md"));
  EXPECT_EQ(read("Raw/fresh-name.md"), "no title here [[fresh-name]]\n");
  EXPECT_EQ(read("Wiki/Entities/user.md"),
            "# User\n\n[[fresh-name|P]], [[fresh-name#Sec]], [[Beta]]\n```\n[[plain-note]]\n```\n");
  EXPECT_EQ(run({"links", "Raw/fresh-name.md"}).out,
            "out\tfresh-name\tRaw/fresh-name.md\tlinks_to\n"
            "in\tRaw/fresh-name.md\tfresh-name\tlinks_to\n"
            "in\tWiki/Entities/user.md\tfresh-name\tlinks_to\n");
  // The index agrees with a rebuild from the files.
  const auto before = run({"links", "--unresolved"}).out + run({"links", "--orphans"}).out;
  ASSERT_EQ(run({"reindex", "--all"}).status, 0);
  EXPECT_EQ(run({"links", "--unresolved"}).out + run({"links", "--orphans"}).out, before);

  // A title that still leads to the note needs no rewrite, across folders.
  auto across = run({"mv", "Raw/beta.md", "Wiki/Summaries/deep/beta-renamed.md"});
  EXPECT_EQ(across.out, "moved\tRaw/beta.md\tWiki/Summaries/deep/beta-renamed.md\n");
  EXPECT_NE(run({"links", "Wiki/Entities/user.md"}).out.find("Beta\tWiki/Summaries/deep/beta-renamed.md"),
            std::string::npos);
}

TEST_F(VaultVerbs, MoveRefusals) {
  small_vault();
  write("Raw/plain-note.md", "body\n");
  write("Raw/linker.md", "[[plain-note]]\n");
  write("VAULT.md", "rules\n");
  ASSERT_EQ(run({"reindex"}).status, 0);
  const auto untouched = read("Raw/linker.md");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"mv", "Raw/plain-note.md", "Raw/alpha.md"},
       1,
       "vorna-quelm: \"Raw/alpha.md\" already exists — mv never replaces a note; pick another path\n"},
      {{"mv", "Raw/plain-note.md", "../out.md"}, 1, run({"read", "../out.md"}).err},
      {{"mv", "Raw/nope.md", "Raw/x.md"}, 1, run({"read", "Raw/nope.md"}).err},
      {{"mv", "Raw/plain-note.md", "Tools/x.md"},
       2,
       "vorna-quelm: cannot move a note to \"Tools/x.md\": give a .md path inside one of the folders, such "
       "as `Wiki/Concepts/new-name.md`\n"},
      // Both of the new names already lead to Raw/alpha.md.
      {{"mv", "Raw/plain-note.md", "Wiki/Concepts/alpha.md"},
       1,
       "vorna-quelm: no link name would lead to \"Wiki/Concepts/alpha.md\": its title and file name already "
       "belong to notes with smaller paths — pick another name\n"},
      {{"mv", "Raw/plain-note.md"}, 2, ""},
      {{"mv", "VAULT.md", "Raw/rules.md"},
       1,
       "vorna-quelm: \"VAULT.md\" is not a note: mv moves .md notes inside the folders (see `vorna quelm "
       "list`)\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2];
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read("Raw/linker.md"), untouched);
  EXPECT_TRUE(fs::exists(vault / "Raw/plain-note.md"));
  EXPECT_FALSE(fs::exists(vault / "Wiki/Concepts/alpha.md"));
}

TEST_F(VaultVerbs, EditRedactsWritesAndReindexes) {
  small_vault();
  const std::string good =
      editor("good.sh", "printf 'edited word zebrafish TOKEN=%s\\n' 9f8e7d6c5b4a39281706 >> \"$1\"");
  const std::string broken = editor("broken.sh", "exit 3");
  auto r = run({"edit", "Raw/lonely.md"}, {{"VISUAL", good}, {"EDITOR", broken}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Raw/lonely.md\n");
  EXPECT_NE(r.err.find("redacted 1 secret(s)"), std::string::npos);
  const auto text = read("Raw/lonely.md");
  EXPECT_TRUE(text.starts_with("# Lonely\n\nno links\nedited word zebrafish TOKEN=<<SECRET:TOKEN#")) << text;
  EXPECT_EQ(text.find("9f8e7d6c5b4a39281706"), std::string::npos);
  EXPECT_EQ(run({"search", "zebrafish"}).out.substr(0, 14), "Raw/lonely.md\t");

  const auto before = read("Raw/beta.md");
  struct Case {
    std::string script;
    std::string err;
  };
  const Case cases[] = {
      {": > \"$1\"", "vorna-quelm: the editor saved an empty note — nothing written\n"},
      {"exit 3",
       "vorna-quelm: editor \"" + tmp.path.string() + "/e.sh\" exited with status 3 — nothing written\n"},
  };
  for (const auto& c : cases) {
    const auto e = editor("e.sh", c.script);
    auto failed = run({"edit", "Raw/beta.md"}, {{"VISUAL", std::nullopt}, {"EDITOR", e}});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, c.err);
    EXPECT_EQ(read("Raw/beta.md"), before);
  }
  // Another writer replacing the note meanwhile wins; the edit is kept aside.
  // The copy kept is redacted and its owner's alone.
  const auto racing = editor("race.sh", "printf 'theirs\\n' > " + (vault / "Raw/beta.md").string() +
                                            "; printf 'mine TOKEN=9f8e7d6c5b4a39281706\\n' >> \"$1\"");
  auto raced = run({"edit", "Raw/beta.md"}, {{"VISUAL", racing}});
  EXPECT_EQ(raced.status, 1);
  EXPECT_NE(raced.err.find("changed while it was being edited — nothing written"), std::string::npos);
  EXPECT_EQ(read("Raw/beta.md"), "theirs\n");
  const auto at = raced.err.find("kept at ");
  ASSERT_NE(at, std::string::npos) << raced.err;
  const fs::path kept = raced.err.substr(at + 8, raced.err.find('\n', at) - at - 8);
  const std::string mine = testing_support::slurp(kept);
  EXPECT_NE(mine.find("mine TOKEN=<<SECRET:TOKEN#"), std::string::npos) << mine;
  EXPECT_EQ(mine.find("9f8e7d6c5b4a39281706"), std::string::npos);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(run({"edit", "../x.md"}).err, run({"read", "../x.md"}).err);
}

}  // namespace

namespace {

TEST_F(VaultVerbs, NoteAtATerminalOpensTheEditor) {
  const std::map<std::string, std::string> env{{"VORNA_VAULT", vault.string()},
                                               {"VORNA_VAULT_INDEX", index.string()}};
  auto with_editor = env;
  with_editor["EDITOR"] = editor("typed.sh", "printf 'typed in the editor\\n' > \"$1\"");
  auto r = run_at_terminal({"note", "From the editor"}, with_editor, tmp.path, TerminalStream::input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Raw/from-the-editor.md\n");
  EXPECT_NE(read("Raw/from-the-editor.md").find("\n\ntyped in the editor\n"), std::string::npos);

  auto empty = env;
  empty["EDITOR"] = editor("empty.sh", "true");
  r = run_at_terminal({"note", "Never written"}, empty, tmp.path, TerminalStream::input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorna-quelm: the editor saved an empty note — nothing written\n");
  EXPECT_FALSE(fs::exists(vault / "Raw/never-written.md"));
}

}  // namespace
