#pragma once
// The steps of a sync, each one git run or a few: what the repository is
// in the middle of, committing, merging with the policy, pushing.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "gitsync/git.h"
#include "gitsync/resolve.h"

namespace gitsync {

using Step = std::expected<void, std::string>;

// The remote every sync talks to.
inline constexpr std::string_view kRemote = "origin";

bool has_commit(const Git& git);
bool merging(const Git& git);  // MERGE_HEAD stands
bool rebasing(const Git& git);  // a rebase was left in progress
bool ref_exists(const Git& git, const std::string& ref);

// The branch HEAD names; a failure when it names none (detached).
[[nodiscard]] std::expected<std::string, std::string> current_branch(const Git& git);

// After a fetch: the remote's branch to follow for a repository without
// commits (its HEAD's, else ours, else its only one); none when it has no
// branch yet.
[[nodiscard]] std::optional<std::string> remote_branch(const Git& git);

// Stages everything (what `.gitignore` keeps out aside) and returns the
// staged paths against HEAD, in git's order.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> stage_all(const Git& git);

// Commits what is staged with the message (subject and body).
[[nodiscard]] Step commit(const Git& git, const std::string& message);

// Merges the remote's branch into HEAD (histories that share no commit are
// joined), resolving what git cannot with the policy; the merge is left
// uncommitted when it needed resolving (see conclude_merge). The paths it
// changed go to `pulled`, the resolutions to `resolved`.
[[nodiscard]] Step merge_remote(const Git& git, const std::string& branch, std::string_view label,
                                std::vector<std::string>& pulled, std::vector<Resolution>& resolved);

// Sends HEAD to the remote's branch; the number of commits sent, or none
// when the remote moved on since the fetch (fetch and merge again).
[[nodiscard]] std::expected<std::optional<std::size_t>, std::string> push(const Git& git,
                                                                          const std::string& branch);

// Commits since the remote's branch as last fetched (all when it has none).
std::size_t ahead(const Git& git, const std::string& branch);

// The paths between two commits.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> changed_between(const Git& git,
                                                                                   const std::string& from,
                                                                                   const std::string& to);

}  // namespace gitsync
