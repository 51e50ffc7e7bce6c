#pragma once
// Transcript files: a command, its environment and standard input, and the
// exact standard output, standard error and exit status it must give. The
// format is described in tests/transcripts/README.md; read_transcript()
// parses one file into its cases.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// status stays -1 until a "--- status N" line sets it.
struct TranscriptCase {
  int line = 0;  // of the "$ " line, for messages
  std::vector<std::string> args;  // after the program name
  std::map<std::string, std::optional<std::string>> env;  // nullopt: unset
  std::string input, out, err;
  int status = -1;
};

namespace transcript_detail {

// Encodes a code point as one to four UTF-8 bytes, chosen by its size; for example 0xE9 gives 0xC3
// 0xA9.
inline void append_utf8(std::string& s, std::uint32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Splits a command line into words: blanks separate words; inside double
// quotes blanks are kept and \" \\ \t \n \xHH \u{HEX} are escapes.
inline std::expected<std::vector<std::string>, std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    // A blank ends the word only outside quotes; a quote mark toggles quoting and is dropped, so
    // ab"c d"e is the one word "abc de".
    while (i < line.size() && (quoted || line[i] != ' ')) {
      const char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\' && quoted && i < line.size()) {
        const char e = line[i++];
        if (e == 't') {
          word += '\t';
        } else if (e == 'n') {
          word += '\n';
        } else if (e == 'x' && i + 2 <= line.size()) {
          word += static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16));
          i += 2;
        } else if (e == 'u' && i < line.size() && line[i] == '{') {
          const std::size_t close = line.find('}', i);
          if (close == std::string_view::npos) return std::unexpected("unclosed \\u{");
          append_utf8(word, static_cast<std::uint32_t>(
                                std::stoul(std::string(line.substr(i + 1, close - i - 1)), nullptr, 16)));
          i = close + 1;
        } else {
          word += e;
        }
      } else {
        word += c;
      }
    }
    if (quoted) return std::unexpected("unclosed quote");
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace transcript_detail

// The cases of one transcript `text`, or what is wrong with it (with the
// line number).
inline std::expected<std::vector<TranscriptCase>, std::string> read_transcript(std::string_view text) {
  std::vector<TranscriptCase> cases;
  // Points into the last case's input, out or err; the text lines after a section line are
  // appended there until the next "$ " or "--- " line.
  std::string* block = nullptr;  // the section being read
  bool trim_final_lf = false;
  // Starts true so that the first "$ " line passes the check; each new case sets it to false.
  bool have_status = true;
  auto close_block = [&] {
    // With "-n", only the single final line feed of the section is dropped, so expected text with
    // no trailing newline can still be written.
    if (block && trim_final_lf && !block->empty() && block->back() == '\n') block->pop_back();
    block = nullptr;
  };
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view raw = text.substr(at, end - at);
    // The line without its line feed is used for matching; raw keeps the line feed so that section
    // text is copied exactly.
    const std::string_view line = raw.substr(0, raw.size() - (raw.ends_with('\n') ? 1 : 0));
    at = end;
    ++number;
    const auto fail = [&](const std::string& why) {
      return std::unexpected("line " + std::to_string(number) + ": " + why);
    };
    if (line.starts_with("$ ")) {
      close_block();
      if (!have_status) return fail("the case before has no \"--- status\" line");
      auto words = transcript_detail::split_words(line.substr(2));
      if (!words) return fail(words.error());
      if (words->empty() || words->front() != "vorna-quelm") return fail("a command starts with vorna-quelm");
      cases.push_back({.line = number, .args = {words->begin() + 1, words->end()}});
      have_status = false;
      continue;
    }
    if (line.starts_with("--- ")) {
      close_block();
      if (cases.empty()) return fail("a section before any \"$ \" line");
      TranscriptCase& c = cases.back();
      const auto words = transcript_detail::split_words(line.substr(4));
      if (!words || words->empty()) return fail("an empty section line");
      const std::string& name = words->front();
      // "-n" is accepted after any section name; every other second word is rejected below, except
      // for status.
      trim_final_lf = words->size() == 2 && (*words)[1] == "-n";
      if (name == "status" && words->size() == 2) {
        c.status = std::stoi((*words)[1]);
        have_status = true;
      } else if (words->size() > 1 && !trim_final_lf) {
        return fail("unknown section options: " + std::string(line));
      } else if (name == "stdin") {
        block = &c.input;
      } else if (name == "stdout") {
        block = &c.out;
      } else if (name == "stderr") {
        block = &c.err;
      } else {
        return fail("unknown section " + name);
      }
      continue;
    }
    // Inside a section every line is text, so blank lines, '#' lines and lines starting with "env"
    // are kept as they are.
    if (block) {
      block->append(raw);
      continue;
    }
    // Env and unset lines count only between a case's "$ " line and its status, outside any
    // section; a later line for the same name overrides an earlier one.
    if (!cases.empty() && !have_status && (line.starts_with("env ") || line.starts_with("unset "))) {
      auto words = transcript_detail::split_words(line);
      if (!words || words->size() != 2) return fail("env NAME=VALUE or unset NAME");
      if ((*words)[0] == "unset") {
        cases.back().env[(*words)[1]] = std::nullopt;
      } else {
        const std::size_t eq = (*words)[1].find('=');
        if (eq == std::string::npos) return fail("env NAME=VALUE");
        cases.back().env[(*words)[1].substr(0, eq)] = (*words)[1].substr(eq + 1);
      }
      continue;
    }
    if (line.empty() || line.starts_with("#")) continue;
    return fail("unexpected text: " + std::string(line));
  }
  // Closes the last section so that its -n trim also applies at the end of the text.
  close_block();
  if (!have_status) return std::unexpected("the last case has no \"--- status\" line");
  return cases;
}

}  // namespace testing_support
