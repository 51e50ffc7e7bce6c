#pragma once
// File helpers shared by the layers: whole-file reading, path display and
// system error texts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace util {

// A path as the platform displays it: its bytes as UTF-8, invalid
// sequences replaced by U+FFFD.
std::string display_path(const std::filesystem::path& p);

// The operating system's message for an error number (strerror).
std::string system_error_text(int err);
std::string error_text(const std::error_code& ec);

// The message used for text that is not valid UTF-8.
inline constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// Reads a whole file as bytes; the error is the system error text.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& p);
// Reads a whole file that must be UTF-8 text.
std::expected<std::string, std::string> read_file_text(const std::filesystem::path& p);
// The same, for files found by walking a tree: anything but a regular file
// (a named pipe, a device such as /dev/zero behind a link) is refused
// without blocking, so a walk can never hang on it.
std::expected<std::string, std::string> read_regular_file_text(const std::filesystem::path& p);
// Reads all of a file descriptor (standard input) as bytes.
std::expected<std::string, std::string> read_fd_bytes(int fd);

// The same, refusing what holds more than max_bytes (an endless device
// such as /dev/zero among it) after reading at most one byte past it;
// the error then says "larger than {what}".
std::expected<std::string, std::string> read_fd_bytes(int fd, std::size_t max_bytes, std::string_view what);
// A whole file (not a directory) as bytes, refused past max_bytes.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& p, std::size_t max_bytes,
                                                        std::string_view what);
// A whole file (not a directory) as UTF-8 text, refused past max_bytes.
std::expected<std::string, std::string> read_file_text(const std::filesystem::path& p, std::size_t max_bytes,
                                                       std::string_view what);

}  // namespace util
