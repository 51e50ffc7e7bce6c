#pragma once
// The user's git program, run in the vault with an argument vector (never
// through a shell) as `git -C <dir> ...`. Their configuration, credentials
// and SSH set-up apply unchanged: the environment is passed on as it is.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gitsync {

struct GitOutput {
  int status = -1;  // exit status; -1 when git ended by a signal
  std::string out;
  std::string err;
};

class Git {
 public:
  explicit Git(std::filesystem::path dir, std::string program = "git")
      : dir_(std::move(dir)), program_(std::move(program)) {}

  // Runs git with `args` after `-C <dir>`, writing `input` to its standard
  // input. Fails only when git cannot be started (not installed, say).
  [[nodiscard]] std::expected<GitOutput, std::string> run(const std::vector<std::string>& args,
                                                          std::string_view input = {}) const;

  // `run`, with a non-zero status turned into a failure: "git <verb>: "
  // and the last line git wrote to its standard error.
  [[nodiscard]] std::expected<std::string, std::string> ok(const std::vector<std::string>& args,
                                                           std::string_view input = {}) const;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string program_;
};

// "git <verb>: " and the last line git wrote to its standard error (or
// output, or its exit status when it wrote nothing).
std::string complaint(std::string_view verb, const GitOutput& out);

// The first line of `text`, trimmed of its line feed and carriage return.
std::string first_line(std::string_view text);

// Splits git's NUL-separated output (`-z`) into its fields.
std::vector<std::string> split_nul(std::string_view text);

}  // namespace gitsync
