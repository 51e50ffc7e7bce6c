// Redaction throughput on ordinary prose and on inputs shaped to make
// backtracking engines go quadratic. Every shape should stay within a small
// factor of prose.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "secrets/redact.h"

namespace {

constexpr std::size_t kSize = 5 << 20;

std::string repeat_to_size(const std::string& unit) {
  std::string out;
  out.reserve(kSize + unit.size());
  while (out.size() < kSize) out += unit;
  out.resize(kSize);
  return out;
}

std::string prose() {
  const std::vector<std::string> sentences = {
      "The key to a useful vault is writing notes in your own words.",
      "Each morning she read the summaries and linked the new concepts to older ones.",
      "A token of appreciation arrived with the parcel, wrapped in brown paper.",
      "Forgetting a password is common; the reset link expires after an hour.",
      "Scaling laws describe how loss falls as compute, data and parameters grow.",
      "He kept the secret for years, then wrote it down in a notebook nobody read.",
      "The committee met on 12 March 2024 and agreed on three of the five proposals.",
      "Bearer bonds were once common, but most countries have since restricted them.",
      "Rain fell over the harbour while the ferries waited for the tide to turn.",
      "Caf\xC3\xA9 owners in the old town complained about the new parking rules.",
      "The credential check failed twice before the clerk noticed the typo.",
      "Numbers such as 3.14159 and 2.71828 appear throughout the appendix.",
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, sentences.size() - 1);
  std::string out;
  out.reserve(kSize + 200);
  int in_paragraph = 0;
  while (out.size() < kSize) {
    out += sentences[pick(rng)];
    if (++in_paragraph == 6) {
      out += "\n\n";
      in_paragraph = 0;
    } else {
      out += ' ';
    }
  }
  out.resize(kSize);
  return out;
}

// Prose in scripts outside ASCII, where most bytes belong to multi-byte
// characters.
std::string prose_other_scripts() {
  return repeat_to_size(
      "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xD0\xBA \xD1\x85\xD0\xBE\xD1\x80\xD0\xBE"
      "\xD1\x88\xD0\xB8\xD0\xBC \xD0\xB7\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA"
      "\xD0\xB0\xD0\xBC: \xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD1\x82\xD1\x8C "
      "\xD1\x81\xD0\xB2\xD0\xBE\xD0\xB8\xD0\xBC\xD0\xB8 \xD1\x81\xD0\xBB\xD0\xBE"
      "\xD0\xB2\xD0\xB0\xD0\xBC\xD0\xB8. "
      "\xE7\xA7\x98\xE5\xAF\x86\xE3\x81\xAE\xE9\x8D\xB5\xE3\x81\xAF\xE3\x83\x8E"
      "\xE3\x83\xBC\xE3\x83\x88\xE3\x81\xAB\xE6\x9B\xB8\xE3\x81\x8B\xE3\x81\xAA"
      "\xE3\x81\x84\xE3\x80\x82 Caf\xC3\xA9 \xC3\xA0 12h\xE2\x80\x94"
      "fin.\n");
}

void run(benchmark::State& state, const std::string& text) {
  const secrets::SecretRedactor redactor;
  redactor.redact("warm up the pattern table");
  for (auto _ : state) {
    auto r = redactor.redact(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

#define SHAPE(name, make)                 \
  void name(benchmark::State& state) {    \
    static const std::string text = make; \
    run(state, text);                     \
  }                                       \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

SHAPE(Prose, prose());
SHAPE(ProseOtherScripts, prose_other_scripts());
SHAPE(JwtStartsNoFullStop, repeat_to_size("eyJ"));
SHAPE(KeyIdentifierNoSign, repeat_to_size("KEY"));
SHAPE(KeyIdentifierWordsNoSign, repeat_to_size("KEY_TOKEN_"));
SHAPE(PrivateKeyBeginsNoEnd, repeat_to_size("-----BEGIN RSA PRIVATE KEY-----\n"));
SHAPE(AnthropicPrefixRun, repeat_to_size("sk-ant-"));
SHAPE(OpenAiPrefixRun, repeat_to_size("sk-"));
SHAPE(GithubPrefixRun, repeat_to_size("ghp_"));
SHAPE(SlackPrefixRun, repeat_to_size("xoxb-"));
SHAPE(AwsPrefixRun, repeat_to_size("AKIA"));
SHAPE(GooglePrefixRun, repeat_to_size("AIza"));
// A prefix followed by megabytes of its row's characters.
SHAPE(AnthropicLongKey, "sk-ant-" + repeat_to_size("a1_-"));
SHAPE(GithubLongToken, "ghp_" + repeat_to_size("aZ09"));
SHAPE(SlackLongToken, "xoxb-" + repeat_to_size("a1-"));
SHAPE(AwsLongRun, "AKIA" + repeat_to_size("A1"));
SHAPE(GoogleLongKey, "AIza" + repeat_to_size("a1_-"));
SHAPE(BearerRun, repeat_to_size("bearer "));
// Tags and comments left open between letters: each look ends at the
// next <, so no byte is read twice.
SHAPE(OpenQuotedAttributeRun, repeat_to_size("a<b title='"));
SHAPE(OpenCommentRun, repeat_to_size("a<!--"));
// Slugs of ordinary words after the tails of task, risk and disk: every
// one matches a vendor row and is then read as words and left alone.
SHAPE(KebabSlugsAfterPrefixes,
      repeat_to_size("[[task-management-workflow-demos]] risk-assessment-framework-for-teams, "
                     "disk-usage-report-for-all-servers-2024-v2.\n"));
SHAPE(AssignmentRun, repeat_to_size("KEY="));
SHAPE(AssignmentShortValues, repeat_to_size("password=abc123 "));
SHAPE(LetterBeforeNames, repeat_to_size("\xC3\xA9KEY=abcdef123456 "));
// Prose as a clipped page's Markdown has it: escapes, emphasis, links and
// character references, so that the normalised second look runs in full.
SHAPE(ProseMarkdown, [] {
  std::string text = prose();
  for (std::size_t i = 0; i + 40 < text.size(); i += 97) text.replace(i, 1, (i / 97) % 2 ? "\\_" : "**");
  for (std::size_t i = 50; i + 40 < text.size(); i += 401) text.replace(i, 1, "&amp;");
  text.resize(kSize);
  return text;
}());
// Shapes aimed at the normalised look and the added rules.
SHAPE(EscapedUnderscoreRun, repeat_to_size("\\_"));
SHAPE(EmphasisBetweenLetters, repeat_to_size("a**"));
SHAPE(TagBetweenLetters, repeat_to_size("a<b>"));
SHAPE(UnclosedTagRun, repeat_to_size("a<b"));
SHAPE(SoftHyphenRun, repeat_to_size("a\xC2\xAD"));
SHAPE(FullWidthRun, repeat_to_size("\xEF\xBC\xA1"));
SHAPE(ReferenceRun, repeat_to_size("&#95;"));
SHAPE(PercentRun, repeat_to_size("%5F"));
SHAPE(PlaceholderStartRun, repeat_to_size("<<SECRET:"));
SHAPE(QuotedNameRun, repeat_to_size("\"KEY\":\""));
SHAPE(UrlUserRun, repeat_to_size("a://b:"));
SHAPE(GithubPatPrefixRun, repeat_to_size("github_pat_"));
SHAPE(StripePrefixRun, repeat_to_size("sk_live_"));
SHAPE(EscapedGithubLongToken, "ghp\\_" + repeat_to_size("aZ09"));

}  // namespace
