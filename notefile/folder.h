#pragma once
// The six vault folders: their command-line and `type` words and their
// directories under the vault root.
#include <array>
#include <optional>
#include <string_view>

namespace notefile {

enum class Folder { Inbox, Raw, Summary, Concept, Entity, Doctrine };

// Every folder in its fixed order (also the order the scaffold creates them).
inline constexpr std::array<Folder, 6> kFolders = {Folder::Inbox,   Folder::Raw,    Folder::Summary,
                                                   Folder::Concept, Folder::Entity, Folder::Doctrine};

// The folder whose command-line name equals the text, after trimming white
// space, compared ASCII-case-insensitively.
std::optional<Folder> parse_folder(std::string_view text);
// The first folder whose directory plus "/" is a byte prefix of a
// vault-relative path.
std::optional<Folder> folder_from_relative_path(std::string_view path);
// The command-line name, which is also the `type` word of its notes.
std::string_view type_word(Folder folder);
// The directory under the vault root, with forward slashes.
std::string_view folder_dir(Folder folder);

}  // namespace notefile
