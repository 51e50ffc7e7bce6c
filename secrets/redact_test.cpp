#include "secrets/redact.h"
#include "testing/corpus.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace secrets {
namespace {

std::string ph(const std::string& label, const std::string& secret) {
  return "<<SECRET:" + label + "#" + fingerprint(secret) + ">>";
}

std::vector<std::string> names(const std::vector<SecretHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.name);
  return out;
}

TEST(Fingerprint, FirstTwoBytesOfSha256) {
  EXPECT_EQ(fingerprint("abc"), "ba78");
  EXPECT_EQ(fingerprint(""), "e3b0");
  EXPECT_EQ(fingerprint("a"), "ca97");
  EXPECT_EQ(fingerprint("s"), "043a");  // leading zero kept
  EXPECT_EQ(fingerprint("u"), "0bfe");
  EXPECT_EQ(fingerprint(std::string("\0", 1)), "6e34");
}

TEST(PlausibleSecret, Rules) {
  struct Case {
    std::string value;
    bool plausible;
  };
  const Case cases[] = {
      {"abc123", false},  // fewer than 12 characters
      {"abcdefghij1", false},  // 11 characters
      {"abcdefghij12", true},  // 12, letters and digits
      {"abcdef 123456", false},  // a space
      {"abcdefghijklmnop", false},  // letters only, 16
      {"abcdefghijklmnopqrstuvw", false},  // letters only, 23
      {"abcdefghijklmnopqrstuvwx", true},  // letters only, 24
      {"123456789012345678901234", true},  // digits only, 24
      {"12345678901234", false},  // digits only, 14
      {"MY_EXAMPLE_KEY_123", false},  // sample word, upper case
      {"changeme12345678", false},
      {"Your_Token_123456", false},
      {"abXXXX12345678", false},
      {"placeholder12345", false},
      {"RedActed12345678", false},
      {"<<SECRET:x#1234>>abc", false},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "1",
       true},  // 12 code points (23 bytes), alphabetic é and a digit
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       false},  // 11 code points, 22 bytes
      {"abcdefghijk\xC2\xB2", true},  // superscript two is numeric (No)
  };
  for (const auto& c : cases) EXPECT_EQ(plausible_secret(c.value), c.plausible) << c.value;
}

struct RedactCase {
  const char* what;
  std::string input;
  std::string output;
  std::vector<std::string> labels;
};

TEST(Redact, Cases) {
  const std::string jwt =
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
  const std::string pem1 =
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nabcdef==\n-----END RSA PRIVATE KEY-----";
  const std::string pem2 = "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----";
  const std::vector<RedactCase> cases = {
      {"vendor key of row 1 is never row 2",
       "key sk-ant-api03-Zq9xK2mP4vL8nR3tY6wB1c end",
       "key " + ph("anthropic-key", "sk-ant-api03-Zq9xK2mP4vL8nR3tY6wB1c") + " end",
       {"anthropic-key"}},
      {"bearer with a JWT",
       "Authorization: Bearer " + jwt,
       "Authorization: Bearer " + ph("jwt", jwt),
       {"jwt"}},
      {"assignment of a vendor key",
       "OPENAI_API_KEY=sk-proj1234567890abcdefghij",
       "OPENAI_API_KEY=" + ph("openai-key", "sk-proj1234567890abcdefghij"),
       {"openai-key"}},
      {"letters only, 16", "api_key=abcdefghijklmnop", "api_key=abcdefghijklmnop", {}},
      {"one digit", "api_key=abcdefgh1jklmnop", "api_key=" + ph("API_KEY", "abcdefgh1jklmnop"), {"API_KEY"}},
      {"letters only, 24",
       "api_key=abcdefghijklmnopqrstuvwx",
       "api_key=" + ph("API_KEY", "abcdefghijklmnopqrstuvwx"),
       {"API_KEY"}},
      {"sample words",
       "PASSWORD=EXAMPLE123456789abc token: 'ChangeMe12345678'",
       "PASSWORD=EXAMPLE123456789abc token: 'ChangeMe12345678'",
       {}},
      {"name containing KEY",
       "MONKEY_BUSINESS=a1b2c3d4e5f6g7",
       "MONKEY_BUSINESS=" + ph("MONKEY_BUSINESS", "a1b2c3d4e5f6g7"),
       {"MONKEY_BUSINESS"}},
      {"lower-case name is upper-cased",
       "keyboard_layout = qwerty12345678",
       "keyboard_layout = " + ph("KEYBOARD_LAYOUT", "qwerty12345678"),
       {"KEYBOARD_LAYOUT"}},
      {"quotes survive",
       "password: \"hunter2hunter2x\" secret='s3cr3tvalue99'",
       "password: \"" + ph("PASSWORD", "hunter2hunter2x") + "\" secret='" + ph("SECRET", "s3cr3tvalue99") +
           "'",
       {"PASSWORD", "SECRET"}},
      {"same key twice",
       "AKIAABCDEFGHIJKLMNOP then AKIAABCDEFGHIJKLMNOP",
       ph("aws-key-id", "AKIAABCDEFGHIJKLMNOP") + " then " + ph("aws-key-id", "AKIAABCDEFGHIJKLMNOP"),
       {"aws-key-id", "aws-key-id"}},
      {"key id takes exactly 20",
       "AKIAABCDEFGHIJKLMNOPQRST",
       ph("aws-key-id", "AKIAABCDEFGHIJKLMNOP") + "QRST",
       {"aws-key-id"}},
      {"key id inside a word",
       "xAKIAABCDEFGHIJKLMNOP",
       "x" + ph("aws-key-id", "AKIAABCDEFGHIJKLMNOP"),
       {"aws-key-id"}},
      {"two private-key blocks",
       "a\n" + pem1 + "\nmiddle\n" + pem2 + "\nz",
       "a\n" + ph("pem-block", pem1) + "\nmiddle\n" + ph("pem-block", pem2) + "\nz",
       {"pem-block", "pem-block"}},
      {"begin marker without end: the base64 lines after it",
       "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nabc==\nThat was all.",
       ph("pem-block", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nabc==") + "\nThat was all.",
       {"pem-block"}},
      {"begin marker alone", "-----BEGIN RSA PRIVATE KEY-----\n", "-----BEGIN RSA PRIVATE KEY-----\n", {}},
      {"other vendors",
       "xoxb-1234567890-abcdef ghp_abcdefghijklmnopqrstuvwxyz0123 "
       "AIzaSyA1234567890abcdefghijklmnopqrs",
       ph("slack-token", "xoxb-1234567890-abcdef") + " " +
           ph("github-token", "ghp_abcdefghijklmnopqrstuvwxyz0123") + " " +
           ph("google-key", "AIzaSyA1234567890abcdefghijklmnopqrs"),
       {"google-key", "slack-token", "github-token"}},
      {"bearer token",
       "BEARER abcdefghijklmnop1234 and bearer short",
       "BEARER " + ph("bearer-token", "abcdefghijklmnop1234") + " and bearer short",
       {"bearer-token"}},
      {"no secrets",
       "The key to good notes: write them. token: short. password = hunter",
       "The key to good notes: write them. token: short. password = hunter",
       {}},
      // The assignment rule's word boundary is the Unicode one.
      {"letter before name", "\xC3\xA9KEY=abcdef123456", "\xC3\xA9KEY=abcdef123456", {}},
      {"combining mark before name", " \xCC\x81KEY=abcdef123456", " \xCC\x81KEY=abcdef123456", {}},
      {"Arabic-Indic digit before name", "\xD9\xA3KEY=abcdef123456", "\xD9\xA3KEY=abcdef123456", {}},
      {"connector punctuation before name",
       "\xE2\x80\xBFKEY=abcdef123456",
       "\xE2\x80\xBFKEY=abcdef123456",
       {}},
      {"em dash before name",
       "\xE2\x80\x94KEY=abcdef123456",
       "\xE2\x80\x94KEY=" + ph("KEY", "abcdef123456"),
       {"KEY"}},
      {"superscript before name",
       "\xC2\xB2KEY=abcdef123456",
       "\xC2\xB2KEY=" + ph("KEY", "abcdef123456"),
       {"KEY"}},
      {"later name in the same line",
       "\xC3\xA9KEY=KEY=abcdef123456",
       "\xC3\xA9KEY=KEY=" + ph("KEY", "abcdef123456"),
       {"KEY"}},
      // White space is the Unicode White_Space property.
      {"no-break and ideographic space",
       "password\xC2\xA0=\xE3\x80\x80"
       "abcdef123456",
       "password\xC2\xA0=\xE3\x80\x80" + ph("PASSWORD", "abcdef123456"),
       {"PASSWORD"}},
      {"em space after bearer",
       "Bearer\xE2\x80\x83"
       "abcdefghij1234567",
       "Bearer\xE2\x80\x83" + ph("bearer-token", "abcdefghij1234567"),
       {"bearer-token"}},
      {"next line and vertical tab",
       "token\xC2\x85:\v"
       "abcdef123456",
       "token\xC2\x85:\v" + ph("TOKEN", "abcdef123456"),
       {"TOKEN"}},
      // (?i) folds the long s into S; the label is the upper-cased name.
      {"long s in the name",
       "\xC5\xBF"
       "ecret_token=abcdef123456",
       "\xC5\xBF"
       "ecret_token=" +
           ph("SECRET_TOKEN", "abcdef123456"),
       {"SECRET_TOKEN"}},
      {"empty text", "", "", {}},
  };
  const SecretRedactor redactor;
  for (const auto& c : cases) {
    const auto r = redactor.redact(c.input);
    EXPECT_EQ(r.text, c.output) << c.what;
    EXPECT_EQ(names(r.hits), c.labels) << c.what;
    for (const auto& h : r.hits) {
      EXPECT_NE(r.text.find(h.placeholder), std::string::npos) << c.what;
    }
  }
}

TEST(Redact, HitsInReverseTableOrderThenTextOrder) {
  const std::string text =
      "token=abcdef1234567 AKIAAAAAAAAAAAAAAAAA sk-ant-Zq9xK2mP4vL8nR3tY6wB1cD5 AKIABBBBBBBBBBBBBBBB";
  const auto r = SecretRedactor().redact(text);
  ASSERT_EQ(r.hits.size(), 4u);
  EXPECT_EQ(r.hits[0].placeholder, ph("TOKEN", "abcdef1234567"));
  EXPECT_EQ(r.hits[1].placeholder, ph("aws-key-id", "AKIAAAAAAAAAAAAAAAAA"));
  EXPECT_EQ(r.hits[2].placeholder, ph("aws-key-id", "AKIABBBBBBBBBBBBBBBB"));
  EXPECT_EQ(r.hits[3].placeholder, ph("anthropic-key", "sk-ant-Zq9xK2mP4vL8nR3tY6wB1cD5"));
}

TEST(Redact, RepeatedSecretsKeepTheirOwnFingerprints) {
  // Secrets that recur many times, interleaved with ones that differ from
  // them in one byte, short and long (a long key is hundreds of bytes).
  const std::string long_a = "sk-ant-" + std::string(400, 'a') + "1";
  const std::string long_b = "sk-ant-" + std::string(400, 'a') + "2";
  const std::vector<std::pair<std::string, std::string>> secrets = {{"aws-key-id", "AKIAABCDEFGHIJKLMNOP"},
                                                                    {"aws-key-id", "AKIAABCDEFGHIJKLMNOQ"},
                                                                    {"anthropic-key", long_a},
                                                                    {"anthropic-key", long_b},
                                                                    {"KEY", "abcdef123456"},
                                                                    {"KEY", "abcdef123457"}};
  std::string text;
  std::string want;
  for (int round = 0; round < 50; ++round) {
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      const auto& [label, secret] = secrets[(i * 7 + static_cast<std::size_t>(round)) % secrets.size()];
      const std::string prefix = label == "KEY" ? "KEY=" : "";
      text += prefix + secret + " ";
      want += prefix + ph(label, secret) + " ";
    }
  }
  const auto r = SecretRedactor().redact(text);
  EXPECT_EQ(r.text, want);
  EXPECT_EQ(r.hits.size(), 300u);
}

TEST(Redact, OddBytesLargeInputs) {
  const SecretRedactor redactor;
  // Invalid UTF-8 and NUL bytes are not word characters and stay in place.
  const std::string nul("\0KEY=abcdef123456\0", 18);
  EXPECT_EQ(redactor.redact(nul).text,
            std::string("\0KEY=", 5) + ph("KEY", "abcdef123456") + std::string("\0", 1));
  EXPECT_EQ(redactor.redact("\xFFKEY=abcdef123456").text, "\xFFKEY=" + ph("KEY", "abcdef123456"));
  EXPECT_EQ(redactor.redact("\xC3KEY=abcdef123456").text, "\xC3KEY=" + ph("KEY", "abcdef123456"));
  const std::string junk = "\xC3\x28\xA0\xA1\xF0\x28\x8C\xBC\xED\xA0\x80\xFE";
  EXPECT_EQ(redactor.redact(junk).text, junk);
  // A private-key block with invalid bytes inside is still one block.
  const std::string pem = "-----BEGIN PRIVATE KEY-----\n\xFF\xFE\n-----END PRIVATE KEY-----";
  EXPECT_EQ(redactor.redact(pem).text, ph("pem-block", pem));

  // Megabytes on one line, secrets at both ends.
  std::string big = "AKIAABCDEFGHIJKLMNOP ";
  big += std::string(3 << 20, 'x');
  big += " password=hunter2hunter2";
  const auto r = redactor.redact(big);
  EXPECT_EQ(names(r.hits), (std::vector<std::string>{"PASSWORD", "aws-key-id"}));
  EXPECT_EQ(r.text.size(),
            big.size() - 20 - 14 + r.hits[0].placeholder.size() + r.hits[1].placeholder.size());

  // A whole text that is one long secret.
  std::string run = "xoxb-";
  run += std::string(2 << 20, 'a');
  EXPECT_EQ(redactor.redact(run).text, ph("slack-token", run));
}

// An independent redactor on ICU's backtracking engine, with the
// expressions written as in their definition (Unicode classes spelled out
// by property), used to check the RE2-based one.
class Reference {
 public:
  Reference() {
    const char* value = "[A-Za-z0-9_\\-\\.=/+]";
    const std::string space = "[\\p{White_Space}]";
    const std::string boundary =
        "(?<![\\p{Alphabetic}\\p{Mark}\\p{Decimal_Number}\\p{Connector_Punctuation}"
        "\\u200c\\u200d])";
    add("sk-ant-[A-Za-z0-9_-]{20,}", "anthropic-key");
    add("sk-[A-Za-z0-9_-]{20,}", "openai-key");
    add("gh[pousr]_[A-Za-z0-9]{20,}", "github-token");
    add("xox[baprs]-[A-Za-z0-9-]{10,}", "slack-token");
    add("AKIA[A-Z0-9]{16}", "aws-key-id");
    add("AIza[A-Za-z0-9_-]{30,}", "google-key");
    add("github_pat_[A-Za-z0-9_]{20,}", "github-pat");
    add("[sr]k_live_[A-Za-z0-9]{16,}", "stripe-key");
    add("eyJ[A-Za-z0-9_-]{10,}\\.eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}", "jwt");
    add("-----BEGIN [A-Z ]*PRIVATE KEY-----(?:(?s:.+?)-----END [A-Z ]*PRIVATE KEY-----|"
        "(?:\\r?\\n(?:Proc-Type|DEK-Info): "
        "[^\\r\\n]*)*(?:\\r?\\n)?(?:\\r?\\n[A-Za-z0-9+/=]+\\r?(?=\\n|\\z))+|"
        "(?:\\\\n[A-Za-z0-9+/=]+)+)",
        "pem-block");  // (?=\\n|\\z) is RE2's (?m:$); ICU's also stops at other line ends
    add("(?i)bearer" + space + "+(" + value + "{16,})", "bearer-token", 1);
    const std::string sign = space + "*(?:=>|[=:])" + space + "*";
    add("(?i)" + boundary + "([A-Z0-9_]*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)[A-Z0-9_]*)" + sign +
            "[\"']?(" + value + "{12,})[\"']?",
        "", 2, 1);
    add("(?i)[\"']([A-Z0-9_]*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)[A-Z0-9_]*)[\"']" + sign +
            "[\"'](" + value + "{12,})[\"']",
        "", 2, 1);
    // RE2's \s is ASCII white space only.
    add("[A-Za-z][A-Za-z0-9+.\\-]*://[^\\t\\n\\f\\r /?#@:<>\"'\\[\\]\\\\]+:([^\\t\\n\\f\\r "
        "/?#<>\"'\\[\\]\\\\]+)@",
        "url-password", 1, 0, false);
  }

  SecretRedactor::Redacted redact(const std::string& text) const {
    icu::UnicodeString out = icu::UnicodeString::fromUTF8(text);
    std::vector<SecretHit> hits;
    // The matching is this engine's own; telling a key from ordinary text
    // after a match is the table's.
    const auto& table = patterns();
    EXPECT_EQ(rows_.size(), table.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const auto& row = rows_[r];
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::RegexMatcher> m(row.pattern->matcher(out, status));
      struct Span {
        int32_t begin, end;
        std::string label;
      };
      std::vector<Span> spans;
      while (m->find(status)) {
        const int32_t b = m->start(row.secret_group, status);
        const int32_t e = m->end(row.secret_group, status);
        std::string secret;
        out.tempSubStringBetween(b, e).toUTF8String(secret);
        if (row.checked && !plausible_secret(secret)) continue;
        if (table[r].ordinary) {
          std::string whole, name, between;
          m->group(status).toUTF8String(whole);
          if (row.label_group != 0) {
            m->group(row.label_group, status).toUTF8String(name);
            const int32_t name_end = m->end(row.label_group, status);
            out.tempSubStringBetween(name_end, b).toUTF8String(between);
          }
          if (table[r].ordinary(MatchText{whole, name, between, secret})) continue;
        }
        std::string label = row.label;
        if (label.empty()) {
          icu::UnicodeString name = m->group(row.label_group, status);
          name.toUpper(icu::Locale::getRoot());
          name.toUTF8String(label);
        }
        spans.push_back({b, e, label});
      }
      EXPECT_TRUE(U_SUCCESS(status));
      for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        std::string secret;
        out.tempSubStringBetween(it->begin, it->end).toUTF8String(secret);
        const std::string placeholder = ph(it->label, secret);
        out.replace(it->begin, it->end - it->begin, icu::UnicodeString::fromUTF8(placeholder));
        hits.push_back({it->label, placeholder});
      }
    }
    std::reverse(hits.begin(), hits.end());
    SecretRedactor::Redacted r;
    out.toUTF8String(r.text);
    r.hits = std::move(hits);
    return r;
  }

 private:
  struct Row {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::string label;
    int secret_group;
    int label_group;
    bool checked;
  };
  void add(const std::string& expr, const std::string& label, int secret_group = 0, int label_group = 0,
           bool checked = true) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expr), 0, pe, status));
    ASSERT_TRUE(U_SUCCESS(status)) << expr;
    rows_.push_back({std::move(p), label, secret_group, label_group, checked && secret_group != 0});
  }
  std::vector<Row> rows_;
};

// The rules over the text as written; the shadow's second look is tested
// on its own below.
void expect_same(const Reference& ref, const std::string& text, const std::string& where) {
  const auto got = SecretRedactor().redact_literal(text);
  const auto want = ref.redact(text);
  EXPECT_EQ(got.text, want.text) << where;
  ASSERT_EQ(got.hits.size(), want.hits.size()) << where;
  for (std::size_t i = 0; i < got.hits.size(); ++i) {
    EXPECT_EQ(got.hits[i].name, want.hits[i].name) << where;
    EXPECT_EQ(got.hits[i].placeholder, want.hits[i].placeholder) << where;
  }
}

TEST(Redact, AgreesWithBacktrackingEngineOnMixedText) {
  const Reference ref;
  const std::vector<std::string> pieces = {"KEY",
                                           "key",
                                           "Token",
                                           "secret",
                                           "PASSWD",
                                           "credential",
                                           "db_",
                                           "_",
                                           "=",
                                           ":",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\xC2\xA0",
                                           "\xE3\x80\x80",
                                           "\xE2\x80\xA8",
                                           "\xC2\x85",
                                           "\"",
                                           "'",
                                           "abcdefgh",
                                           "ABCDEFGH",
                                           "12345678",
                                           "a1b2",
                                           "-",
                                           ".",
                                           "/",
                                           "+",
                                           "\xC3\xA9",
                                           "\xCC\x81",
                                           "\xE6\xB1\x89\xE5\xAD\x97",
                                           "\xD9\xA3",
                                           "\xE2\x80\xBF",
                                           "\xE2\x84\xAA",
                                           "\xC5\xBF",
                                           "\xC2\xB2",
                                           "\xE2\x85\xA4",
                                           "Bearer ",
                                           "bearer\xE2\x80\x83",
                                           "sk-",
                                           "sk-ant-",
                                           "ghp_",
                                           "xoxb-",
                                           "AKIA",
                                           "AIza",
                                           "eyJ",
                                           "-----BEGIN RSA PRIVATE KEY-----",
                                           "-----END RSA PRIVATE KEY-----",
                                           "-----BEGIN PRIVATE KEY-----",
                                           "example",
                                           "XXXX",
                                           "<<SECRET:x#0000>>",
                                           "\xE2\x80\x8D",
                                           "eyJhbGciOiJIUzI1NiJ9.",
                                           "eyJzdWIiOiIxMjM0In0.",
                                           "AKIAQRSTUVWX",
                                           "=>",
                                           "@",
                                           "postgres://u:",
                                           "Zq9xK2mP4v",
                                           "\\n",
                                           "MIIEowIBAAKCAQEA"};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::map<std::string, int> labels;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    expect_same(ref, text, text);
    if (HasFailure()) break;
    for (const auto& h : SecretRedactor().redact(text).hits) ++labels[h.name];
  }
  // The mixes reach every row.
  for (const char* label : {"anthropic-key", "openai-key", "github-token", "slack-token", "aws-key-id",
                            "google-key", "jwt", "pem-block", "bearer-token", "KEY", "PASSWD"}) {
    EXPECT_GT(labels[label], 0) << label;
  }
}

std::filesystem::path unpack_corpus(const std::filesystem::path& tarball) {
  const auto dir = std::filesystem::temp_directory_path() / ("redact-corpus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cmd = "tar -xzf '" + tarball.string() + "' -C '" + dir.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir;
}

TEST(Redact, CorpusSamples) {
  const auto tarball = testing_support::corpus_path("secrets.tar.gz");
  if (!tarball) GTEST_SKIP() << testing_support::kNoCorpus;
  const auto dir = unpack_corpus(*tarball);
  const Reference ref;
  std::map<std::string, int> labels;
  std::string all_output;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "INDEX.tsv") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    ++files;
    expect_same(ref, text, entry.path().string());
    const auto r = SecretRedactor().redact(text);
    for (const auto& h : r.hits) ++labels[h.name];
    all_output += r.text;
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(files, 19);
  for (const char* label : {"anthropic-key", "openai-key", "github-token", "slack-token", "aws-key-id",
                            "google-key", "jwt", "pem-block", "DB_PASSWORD"}) {
    EXPECT_GT(labels[label], 0) << label;
  }
  // Every bearer header of the corpus carries a vendor key (replaced first)
  // or a token shorter than 16 characters, so the bearer rule finds nothing.
  EXPECT_EQ(labels["bearer-token"], 0);
  // Samples that must not survive.
  for (const char* secret :
       {"8ae31cacf141669ddfb5da", "sk-ant-api03-jSq6OMjv1syXaEUE0bvOckLe_GtCKy8lvZdko3eOJgV8TH",
        "BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU", "AKIATESTTESTTESTTEST"}) {
    EXPECT_EQ(all_output.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace secrets

namespace {

TEST(Redact, MarkdownEscapedUnderscoresInNames) {
  const secrets::SecretRedactor r;
  const auto out = r.redact(
      "export AWS\\_SECRET\\_ACCESS\\_KEY=\"I08BCX2ACV45ED1DOC9J\" and db\\_password = hunter2hunter2x9");
  EXPECT_EQ(out.text.find("I08BCX2ACV45ED1DOC9J"), std::string::npos) << out.text;
  EXPECT_EQ(out.text.find("hunter2hunter2x9"), std::string::npos) << out.text;
  ASSERT_EQ(out.hits.size(), 2u);
  EXPECT_EQ(out.hits[0].name, "AWS_SECRET_ACCESS_KEY");
  EXPECT_EQ(out.hits[1].name, "DB_PASSWORD");
  EXPECT_NE(out.text.find("AWS\\_SECRET\\_ACCESS\\_KEY=\"<<SECRET:AWS_SECRET_ACCESS_KEY#"),
            std::string::npos);
}

TEST(Redact, EscapedUnderscoresAfterALetterBelongToItsWord) {
  // As with plain underscores, a name glued to a preceding letter is not a
  // name at all; these once made the scan stand still.
  const secrets::SecretRedactor r;
  for (const char* text : {"\xC3\xA9\\_KEY=abcdef123456",
                           "\xC3\xA9"
                           "A\\_BKEY=abcdef123456",
                           "\xC3\xA9KEY\\_\\_TOKEN=abcdef123456", "\xC3\xA9_KEY=abcdef123456"}) {
    const auto out = r.redact(text);
    EXPECT_EQ(out.text, text);
    EXPECT_TRUE(out.hits.empty()) << text;
  }
  const auto spaced = r.redact("\xC3\xA9 \\_KEY=abcdef123456");
  ASSERT_EQ(spaced.hits.size(), 1u);
  EXPECT_EQ(spaced.hits[0].name, "_KEY");
  EXPECT_EQ(spaced.text, "\xC3\xA9 \\_KEY=" + spaced.hits[0].placeholder);
}

}  // namespace

namespace secrets {
namespace {

// A key hidden by formatting, escapes or invisible characters is still
// found; the whole disguised span becomes the placeholder, whose
// fingerprint is the plain key's.
TEST(Redact, DisguisedKeys) {
  const std::string gh = "ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
  const std::string gh_tail = gh.substr(4);
  const std::string aws = "AKIAZ7Q4XK2MP8VL3NR5";
  const std::string aws_tail = aws.substr(4);
  struct Case {
    const char* what;
    std::string input;
    std::string output;  // empty: only the checks below
    std::string label;
    std::string secret;  // the plain secret the fingerprint is made of
  };
  const std::vector<Case> cases = {
      {"Markdown-escaped underscore", "My key is ghp\\_" + gh_tail + ".",
       "My key is " + ph("github-token", gh) + ".", "github-token", gh},
      {"strong emphasis inside", "key " + aws.substr(0, 4) + "**" + aws_tail + "**",
       "key " + ph("aws-key-id", aws) + "**", "aws-key-id", aws},
      {"HTML tags inside", "AKIA<b>" + aws_tail + "</b> end", ph("aws-key-id", aws) + "</b> end",
       "aws-key-id", aws},
      {"line break tag inside", "ghp_Zq9xK2mP4v<br>" + gh.substr(14), ph("github-token", gh), "github-token",
       gh},
      {"hard line break inside", "ghp\\_Zq9xK2mP4v  \n" + gh.substr(14), ph("github-token", gh),
       "github-token", gh},
      {"hard line break in a quote", "> ghp\\_Zq9xK2mP4v  \n> " + gh.substr(14),
       "> " + ph("github-token", gh), "github-token", gh},
      {"line break in a table cell", "| ghp\\_Zq9xK2mP4v  " + gh.substr(14) + " |",
       "| " + ph("github-token", gh) + " |", "github-token", gh},
      {"soft hyphen inside", "AKIAZ7Q4\xC2\xAD" + aws.substr(8), ph("aws-key-id", aws), "aws-key-id", aws},
      {"zero-width space inside", "ghp_Zq9x\xE2\x80\x8B" + gh.substr(8), ph("github-token", gh),
       "github-token", gh},
      {"full-width letters",
       "\xEF\xBC\xA1\xEF\xBC\xAB\xEF\xBC\xA9\xEF\xBC\xA1" + aws_tail,  // ＡＫＩＡ
       ph("aws-key-id", aws), "aws-key-id", aws},
      {"character references", "ghp&#95;" + gh_tail + " and &lowbar;",
       ph("github-token", gh) + " and &lowbar;", "github-token", gh},
      {"percent-encoded", "https://x.test/?t=ghp%5F" + gh_tail, "https://x.test/?t=" + ph("github-token", gh),
       "github-token", gh},
      {"JSON-quoted assignment", "{\"api_key\": \"Zq9xK2mP4vL8nR3t\"}",
       "{\"api_key\": \"" + ph("API_KEY", "Zq9xK2mP4vL8nR3t") + "\"}", "API_KEY", "Zq9xK2mP4vL8nR3t"},
      {"JSON-quoted, escaped in Markdown", "{\"db\\_password\": 'Zq9xK2mP4vL8nR3t'}",
       "{\"db\\_password\": '" + ph("DB_PASSWORD", "Zq9xK2mP4vL8nR3t") + "'}", "DB_PASSWORD",
       "Zq9xK2mP4vL8nR3t"},
      {"fine-grained GitHub token", "github_pat_11ABCDEFG0Zq9xK2mP4vL8_nR3tY6wB1cD5fG7hJ0kQ2sW4", "",
       "github-pat", "github_pat_11ABCDEFG0Zq9xK2mP4vL8_nR3tY6wB1cD5fG7hJ0kQ2sW4"},
      {"Stripe live key", "sk_live_51Hq9xK2mP4vL8nR3tY6wB1cD",
       ph("stripe-key", "sk_live_51Hq9xK2mP4vL8nR3tY6wB1cD"), "stripe-key",
       "sk_live_51Hq9xK2mP4vL8nR3tY6wB1cD"},
      {"Stripe restricted key, escaped", "rk\\_live\\_51Hq9xK2mP4vL8nR3tY6wB1cD",
       ph("stripe-key", "rk_live_51Hq9xK2mP4vL8nR3tY6wB1cD"), "stripe-key",
       "rk_live_51Hq9xK2mP4vL8nR3tY6wB1cD"},
      {"password in a URL", "see postgres://admin:hunter2@db.internal:5432/app",
       "see postgres://admin:" + ph("url-password", "hunter2") + "@db.internal:5432/app", "url-password",
       "hunter2"},
      {"password in a URL holding at signs", "see postgres://admin:hunt@r2@x@db.internal:5432/app",
       "see postgres://admin:" + ph("url-password", "hunt@r2@x") + "@db.internal:5432/app", "url-password",
       "hunt@r2@x"},
      {"HTML comment inside", "AKIAZ7Q4XK<!-- x -->2MP8VL3NR5 end", ph("aws-key-id", aws) + " end",
       "aws-key-id", aws},
      {"Markdown link inside", "AKIAZ7Q4XK[2MP8VL](https://x.test/a)3NR5 end", ph("aws-key-id", aws) + " end",
       "aws-key-id", aws},
      {"tag with > in an attribute", "AKIAZ7Q4<span title=\"a>b\">XK2MP8VL3NR5</span>",
       ph("aws-key-id", aws) + "</span>", "aws-key-id", aws},
      {"tag broken across a line", "AKIAZ7Q4<span\nclass='k'>XK2MP8VL3NR5</span>",
       ph("aws-key-id", aws) + "</span>", "aws-key-id", aws},
      {"tags written with Markdown escapes", "![AKIAZ7Q4\\<b\\>XK2MP8VL3NR5\\</b\\>](https://x.test/a.png)",
       "![" + ph("aws-key-id", aws) + "\\</b\\>](https://x.test/a.png)", "aws-key-id", aws},
      {"Ruby hash", "{ \"token\" => \"Zq9xK2mP4vL8nR3t\" }",
       "{ \"token\" => \"" + ph("TOKEN", "Zq9xK2mP4vL8nR3t") + "\" }", "TOKEN", "Zq9xK2mP4vL8nR3t"},
      {"Ruby symbol hash", "{ :auth_token => 'Zq9xK2mP4vL8nR3t' }",
       "{ :auth_token => '" + ph("AUTH_TOKEN", "Zq9xK2mP4vL8nR3t") + "' }", "AUTH_TOKEN", "Zq9xK2mP4vL8nR3t"},
      {"PHP array", "$c = ['api_secret'=>'Zq9xK2mP4vL8nR3t'];",
       "$c = ['api_secret'=>'" + ph("API_SECRET", "Zq9xK2mP4vL8nR3t") + "'];", "API_SECRET",
       "Zq9xK2mP4vL8nR3t"},
      {"\\u escapes in a JSON string", "{\"id\": \"\\u0041\\u004bIAZ7Q4XK2MP8VL3NR5\"}",
       "{\"id\": \"" + ph("aws-key-id", aws) + "\"}", "aws-key-id", aws},
      {"\\x escape", "k = '\\x41KIAZ7Q4XK2MP8VL3NR5'", "k = '" + ph("aws-key-id", aws) + "'", "aws-key-id",
       aws},
      {"private key without its end line",
       "key:\n-----BEGIN OPENSSH PRIVATE "
       "KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\nAAAAMwAAAAtzc2gtZW\n\nok",
       "key:\n" +
           ph("pem-block",
              "-----BEGIN OPENSSH PRIVATE "
              "KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\nAAAAMwAAAAtzc2gtZW") +
           "\n\nok",
       "pem-block",
       "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\nAAAAMwAAAAtzc2gtZW"},
      {"private key without its end, in a JSON string",
       "{\"k\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0B\\nAQEFAASC\"}",
       "{\"k\": \"" + ph("pem-block", "-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0B\\nAQEFAASC") +
           "\"}",
       "pem-block", "-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0B\\nAQEFAASC"},
  };
  const SecretRedactor redactor;
  for (const auto& c : cases) {
    const auto r = redactor.redact(c.input);
    if (!c.output.empty()) {
      EXPECT_EQ(r.text, c.output) << c.what;
    }
    ASSERT_EQ(r.hits.size(), 1u) << c.what << ": " << r.text;
    EXPECT_EQ(r.hits[0].name, c.label) << c.what;
    EXPECT_EQ(r.hits[0].placeholder, ph(c.label, c.secret)) << c.what;
    EXPECT_NE(r.text.find(r.hits[0].placeholder), std::string::npos) << c.what;
    // Redacting again changes nothing: no placeholder is taken for a secret.
    const auto again = redactor.redact(r.text);
    EXPECT_EQ(again.text, r.text) << c.what;
    EXPECT_TRUE(again.hits.empty()) << c.what;
  }
}

// Markup, escapes, references and invisible characters around no secret
// leave the text as it was, byte for byte.
TEST(Redact, NormalisedLookFindsNothingInOrdinaryMarkup) {
  const SecretRedactor redactor;
  for (const std::string& text : {
           std::string("**Bold** and *it*alic, `code`, ~~gone~~, a\\_b, 3 \\* 4, &amp; &lt;b&gt; 50% %41"),
           std::string("line one  \nline two\\\nthree <br> <span class=\"x\">y</span> &#xFF21; \xC2\xAD"),
           std::string("\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3 caf\xC3\xA9 \xE2\x80\x8B \xEF\xAC\x81 "
                       "\xE6\xBC\xA2\xE5\xAD\x97 <<SECRET:KEY#abcd>>"),
           std::string("password = \"hunter\" api_key: 'short' postgres://host/db mailto:a@b.test"),
       }) {
    const auto r = redactor.redact(text);
    EXPECT_EQ(r.text, text);
    EXPECT_TRUE(r.hits.empty()) << r.hits.front().placeholder;
  }
}

// A private-key block whose markers are disguised takes in a key already
// replaced inside it; a later pattern never takes part of an earlier one.
TEST(Redact, ShadowMatchesDoNotOverlap) {
  const SecretRedactor redactor;
  const std::string pem =
      "-----BEGIN RSA PRIV\xC2\xAD"
      "ATE KEY-----\nAKIAZ7Q4XK2MP8VL3NR5\nMIIE\n-----END RSA PRIVATE KEY-----";
  const auto r = redactor.redact("x " + pem + " y");
  ASSERT_FALSE(r.hits.empty());
  EXPECT_EQ(r.text.find("MIIE"), std::string::npos) << r.text;
  EXPECT_TRUE(r.text.starts_with("x <<SECRET:pem-block#")) << r.text;
  EXPECT_TRUE(r.text.ends_with(">> y")) << r.text;

  // The vendor row wins over the assignment rule, in the shadow as in the text.
  const auto v = redactor.redact("{\"openai\\_api\\_key\": \"sk-proj\\_1234567890abcdefghij\"}");
  ASSERT_EQ(v.hits.size(), 1u) << v.text;
  EXPECT_EQ(v.hits[0].name, "openai-key");

  // A placeholder the first pass wrote is not itself taken for a password
  // when the shadow differs elsewhere (two spaces drop out of it here).
  const auto u = redactor.redact("p://F:\xFF@0  S");
  ASSERT_EQ(u.hits.size(), 1u) << u.text;
  EXPECT_NE(u.text.find(u.hits[0].placeholder), std::string::npos) << u.text;
}

}  // namespace
}  // namespace secrets

namespace secrets {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Redacts each line of a text that should hold no key and lists every hit
// with its line, so that a failure names the rule and the text it took.
std::string hits_in_lines(const std::string& text) {
  const SecretRedactor redactor;
  if (redactor.redact(text).hits.empty()) return {};
  std::string report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const auto& h : redactor.redact(line).hits) report += h.name + " in: " + line + "\n";
  }
  return report.empty() ? "hits that span lines" : report;
}

std::vector<std::string> word_list() {
  std::vector<std::string> words;
  std::istringstream own(
      read_file(std::filesystem::path(QUELM_SOURCE_DIR) / "vault/testdata/redact/words.txt"));
  for (std::string w; std::getline(own, w);) words.push_back(w);
  // Debian's word list, where it is installed (scripts/setup.sh does).
  std::ifstream dict("/usr/share/dict/words");
  for (std::string w; std::getline(dict, w);) {
    if (!w.empty() &&
        std::all_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
      words.push_back(w);
    }
  }
  return words;
}

// Ordinary text, in every place a key could stand, gives no hit for any
// rule: hyphenated and snake_case words after the tails of task, risk,
// laughs and bookmark, slugs, dotted names and paths as assigned values,
// URLs with dates and versions, prose after "bearer".
TEST(Redact, OrdinaryTextIsNeverAKey) {
  const auto fixture =
      read_file(std::filesystem::path(QUELM_SOURCE_DIR) / "vault/testdata/redact/ordinary.md");
  ASSERT_FALSE(fixture.empty());
  EXPECT_EQ(hits_in_lines(fixture), "");
  EXPECT_EQ(SecretRedactor().redact(fixture).text, fixture);

  const auto words = word_list();
  ASSERT_GT(words.size(), 50u);
  std::mt19937 rng(26);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> count(2, 6);
  std::uniform_int_distribution<int> number(0, 2099);
  const std::vector<std::string> tags = {"v2", "mp3", "x86", "ipv6", "sha256", "q3", "2fa", "h264", "v1"};
  auto slug = [&](char sep, bool capitalise) {
    std::string out;
    for (int n = count(rng); n > 0; --n) {
      if (!out.empty()) out += sep;
      const int kind = number(rng) % 10;
      if (kind == 0) {
        out += std::to_string(number(rng));
      } else if (kind == 1) {
        out += tags[static_cast<std::size_t>(number(rng)) % tags.size()];
      } else {
        std::string w = words[pick(rng)];
        if (capitalise) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        out += w;
      }
    }
    return out;
  };
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    text += "task-" + slug('-', false) + " risk-" + slug('-', false) + "\n";
    text += "[[disk-" + slug('-', false) + "]] ask-" + slug('-', i % 2 == 0) + "\n";
    text += "laughs_" + slug('_', false) + " bookmark_live_" + slug('_', false) + "\n";
    text += "https://example.com/2024/05/" + slug('-', false) + "-v2.html\n";
    text += "The bearer " + slug('-', false) + " arrived.\n";
    text += "api_key: " + slug('-', false) + "\nsecret_name = " + slug('.', false) + "\n";
    text += "key_path=/srv/" + slug('/', false) + ".pem\n";
    text += "github_pat_" + slug('_', false) + "\n";
  }
  for (const auto& w : words) text += "risk-" + w + " task_live_" + w + " highs_" + w + "\n";
  EXPECT_EQ(hits_in_lines(text), "");

  // Real text from the shared corpus: notes, manifests and the readers'
  // extracted articles. One page links with a live-looking access token in
  // its URLs, which is a secret and stays one.
  const auto corpus = testing_support::corpus_path();
  if (!corpus) GTEST_SKIP() << testing_support::kNoCorpus;
  const std::map<std::string, std::string> real_tokens = {{"toc-missing", "ACCESS_TOKEN"}};
  int files = 0;
  for (const char* dir : {"vault", "manifests", "readability-pages"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus / dir)) {
      const auto name = entry.path().filename().string();
      if (!entry.is_regular_file() || name == "source.html") continue;
      ++files;
      const auto text = read_file(entry.path());
      const auto known = real_tokens.find(entry.path().parent_path().filename().string());
      if (known != real_tokens.end()) {
        for (const auto& h : SecretRedactor().redact(text).hits)
          EXPECT_EQ(h.name, known->second) << entry.path();
        continue;
      }
      EXPECT_EQ(hits_in_lines(text), "") << entry.path();
    }
  }
  EXPECT_GT(files, 1000);
}

// Keys of every rule's real shapes, random and seeded, on their own, inside
// a longer word and in the places they are pasted, are all caught and leave
// nothing of their random part behind.
TEST(Redact, GeneratedKeysOfEveryRuleAreCaught) {
  std::mt19937 rng(2026);
  auto random = [&](std::string_view alphabet, std::size_t n) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[pick(rng)];
    return out;
  };
  const std::string b62 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string b64u = b62 + "-_";
  const std::string b64 = b62 + "+/";
  const std::string hex = "0123456789abcdef";
  const std::string digits = "0123456789";
  struct Shape {
    std::string label;
    std::function<std::string()> make;  // the text holding the key
    std::function<std::string(const std::string&)> wrap = [](const std::string& k) { return k; };
  };
  auto pem = [&](const std::string& kind, bool end) {
    std::string body;
    for (int i = 0; i < 5; ++i) body += random(b64, 64) + "\n";
    body += random(b64, 20) + "==";
    return "-----BEGIN " + kind + "PRIVATE KEY-----\n" + body +
           (end ? "\n-----END " + kind + "PRIVATE KEY-----" : "");
  };
  const std::vector<Shape> shapes = {
      {"anthropic-key", [&] { return "sk-ant-api03-" + random(b64u, 93) + "AA"; }},
      {"anthropic-key", [&] { return "sk-ant-admin01-" + random(b64u, 93) + "AA"; }},
      {"openai-key", [&] { return "sk-" + random(b62, 20) + "T3BlbkFJ" + random(b62, 20); }},
      {"openai-key", [&] { return "sk-proj-" + random(b64u, 156); }},
      {"openai-key", [&] { return "sk-svcacct-" + random(b64u, 120); }},
      {"openai-key", [&] { return "sk-admin-" + random(b64u, 120); }},
      {"github-token", [&] { return "gh" + random("pousr", 1) + "_" + random(b62, 36); }},
      {"slack-token",
       [&] { return "xoxb-" + random(digits, 12) + "-" + random(digits, 13) + "-" + random(b62, 24); }},
      {"slack-token",
       [&] {
         return "xoxp-" + random(digits, 12) + "-" + random(digits, 12) + "-" + random(digits, 13) + "-" +
                random(hex, 32);
       }},
      {"aws-key-id", [&] { return "AKIA" + random("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16); }},
      {"google-key", [&] { return "AIza" + random(b64u, 35); }},
      {"github-pat", [&] { return "github_pat_" + random(b62, 22) + "_" + random(b62, 59); }},
      {"stripe-key", [&] { return "sk_live_" + random(b62, 24); }},
      {"stripe-key", [&] { return "rk_live_" + random(b62, 99); }},
      {"jwt", [&] { return "eyJ" + random(b64u, 33) + ".eyJ" + random(b64u, 60) + "." + random(b64u, 43); }},
      {"pem-block", [&] { return pem("RSA ", true); }},
      {"pem-block", [&] { return pem("", true); }},
      {"pem-block", [&] { return pem("OPENSSH ", false); }},
      {"bearer-token", [&] { return random(b64u, 32); },
       [](const std::string& k) { return "Authorization: Bearer " + k; }},
      {"bearer-token", [&] { return random(hex, 40); }, [](const std::string& k) { return "bearer " + k; }},
      {"API_KEY", [&] { return random(b64, 38) + "=="; },
       [](const std::string& k) { return "API_KEY=" + k; }},
      {"DB_PASSWORD", [&] { return random(b62, 10) + random(digits, 2) + "-" + random(b62, 6); },
       [](const std::string& k) { return "db_password: \"" + k + "\""; }},
      {"CLIENT_SECRET", [&] { return random(hex, 32); },
       [](const std::string& k) { return "{\"client_secret\": \"" + k + "\"}"; }},
      {"TOKEN", [&] { return random(b64u, 40); },
       [](const std::string& k) { return "{ :token => '" + k + "' }"; }},
      {"url-password", [&] { return random(b62, 12) + "@" + random(b62, 4); },
       [](const std::string& k) { return "mongodb://admin:" + k + "@db.internal:27017/app"; }},
  };
  const SecretRedactor redactor;
  for (const auto& shape : shapes) {
    for (int round = 0; round < 40; ++round) {
      const std::string key = shape.make();
      const std::string core = key.substr(key.size() / 2, 12);  // random in every shape
      const bool gluable = !shape.label.empty() && std::islower(static_cast<unsigned char>(shape.label[0])) &&
                           shape.label != "bearer-token" && shape.label != "url-password";
      std::vector<std::string> texts = {shape.wrap(key), "See " + shape.wrap(key) + " in the log.\n"};
      if (gluable) texts.push_back("prefix" + key + " end");  // inside a longer word
      for (const auto& text : texts) {
        const auto r = redactor.redact(text);
        ASSERT_FALSE(r.hits.empty()) << shape.label << ": " << text;
        EXPECT_TRUE(std::any_of(r.hits.begin(), r.hits.end(),
                                [&](const SecretHit& h) { return h.name == shape.label; }))
            << shape.label << ": " << r.text;
        EXPECT_EQ(r.text.find(core), std::string::npos) << shape.label << ": " << r.text;
      }
    }
  }
}

}  // namespace
}  // namespace secrets
