#pragma once
// The vault layer's error and its display texts.
#include <expected>
#include <string>

namespace notefile {

struct VaultError {
  enum class Kind { Escapes, NotFound, NoVault, Io, Index, IndexAt };

  Kind kind;
  // Escapes/NotFound: the relative path; NoVault: the displayed root;
  // Io: the context; IndexAt: the index path; Index: unused.
  std::string subject;
  // Io: the system error text; Index: SQLite's text; IndexAt: the message.
  std::string detail;

  static VaultError escapes(std::string path) { return {Kind::Escapes, std::move(path), {}}; }
  static VaultError not_found(std::string path) { return {Kind::NotFound, std::move(path), {}}; }
  static VaultError no_vault(std::string root) { return {Kind::NoVault, std::move(root), {}}; }
  static VaultError io(std::string context, std::string error) {
    return {Kind::Io, std::move(context), std::move(error)};
  }
  static VaultError index(std::string message) { return {Kind::Index, {}, std::move(message)}; }
  static VaultError index_at(std::string path, std::string message) {
    return {Kind::IndexAt, std::move(path), std::move(message)};
  }

  // The text the user sees.
  std::string display() const;
};

template <class T>
using Result = std::expected<T, VaultError>;

}  // namespace notefile
