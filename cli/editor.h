#pragma once
// Running the user's editor ($VISUAL, else $EDITOR, else vi) on a temporary
// copy of a text. The copy lives in a private directory under the system's
// temporary directory and is removed when the session ends, unless kept.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/fail.h"

namespace cli {

class EditSession {
 public:
  // Writes `initial` to a fresh file named `file_name` and runs the editor
  // on it; fails when the editor cannot be started or exits unsuccessfully.
  static std::expected<EditSession, Fail> run(std::string_view initial, std::string_view file_name);

  EditSession(EditSession&& other) noexcept;
  EditSession& operator=(EditSession&&) = delete;
  ~EditSession();

  // The text the editor saved.
  const std::string& text() const { return text_; }
  const std::filesystem::path& file() const { return file_; }
  // Leaves the copy in place, for a user whose changes could not be saved:
  // the edited text with its secrets replaced, readable by its owner alone.
  void keep();

 private:
  EditSession() = default;
  std::filesystem::path dir_, file_;
  std::string text_;
  bool keep_ = false;
};

}  // namespace cli
