// Keys in file names: which names hold one, and the neutral name that can be
// written in their place.
#include "secrets/names.h"

#include <gtest/gtest.h>

#include "secrets/redact.h"

namespace secrets {
namespace {

// Fake credentials built at run time, so that no scanner flags this file.
std::string github() { return std::string("gh") + "p_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4"; }
std::string aws() { return std::string("AK") + "IAZ7Q4XK2MP8VL3NR5"; }

TEST(KeyNames, WhichNamesHoldAKeyAndWhatTheyBecome) {
  struct Case {
    std::string name;
    bool holds;
    std::string neutral;
  };
  const std::vector<Case> cases = {
      {"note-" + github() + ".md", true, "note-redacted.md"},
      {github(), true, "redacted"},
      {"chart-" + aws() + ".png", true, "chart-redacted.png"},
      // The value class of an assignment takes in ".md": the extension is
      // kept apart from the key all the same.
      {"api_token=Vb7Nq2Lx9Kp4Wm8Rz3Ty.md", true, "api_token=redacted.md"},
      {"a " + github() + " b " + aws() + ".txt", true, "a redacted b redacted.txt"},
      // A placeholder is never a name either.
      {"ow-<<SECRET:openai-key#1a2b>>.md", true, "ow-redacted.md"},
      // Ordinary names, the slug of a redacted title among them.
      {"risk-assessment-framework-for-small-teams.md", false, "risk-assessment-framework-for-small-teams.md"},
      {"task-management-workflow-demos.md", false, "task-management-workflow-demos.md"},
      {"secret-github-token-1a2b.md", false, "secret-github-token-1a2b.md"},
      {"app.env", false, "app.env"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holds_key(c.name), c.holds) << c.name;
    EXPECT_EQ(neutral_name(c.name), c.neutral) << c.name;
    EXPECT_FALSE(holds_key(neutral_name(c.name))) << c.name;
  }
}

TEST(KeyNames, ShownIsTheRedactorsText) {
  const std::string path = "Raw/note-" + github() + ".md";
  const std::string shown_path = shown(path);
  EXPECT_EQ(shown_path, SecretRedactor().redact(path).text);
  EXPECT_EQ(shown_path.find(github()), std::string::npos);
  EXPECT_TRUE(shown_path.starts_with("Raw/note-<<SECRET:github-token#")) << shown_path;
  EXPECT_EQ(shown("Raw/plain-note.md"), "Raw/plain-note.md");
}

}  // namespace
}  // namespace secrets
