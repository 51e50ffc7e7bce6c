#pragma once
// What the MCP server's tool bindings share: reading a call's arguments,
// the pieces of their schemas, the answer an operation gives and the
// description of one tool.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "mcp/server.h"
#include "util/json.h"

namespace mcp_server {

using util::Json;

// A call's argument that cannot make a request: the message names the
// argument; the tool's result is an error the model can correct.
struct BadArgument {
  std::string message;
};

template <class T>
using Arg = std::expected<T, BadArgument>;

// Reads a tool's arguments against the names it accepts.
class Arguments {
 public:
  explicit Arguments(const Json& args) : args_(args) {}

  Arg<void> only(std::initializer_list<std::string_view> names) const;
  Arg<std::optional<std::string>> string(std::string_view name, bool required) const;
  Arg<bool> boolean(std::string_view name) const;
  // A whole number of at least 1 (`fallback` when absent).
  Arg<std::int64_t> positive(std::string_view name, std::int64_t fallback) const;
  // One of the folder words, or none.
  Arg<std::optional<std::string>> folder(std::string_view name) const;
  // One of `choices` (`choices[0]` when absent).
  Arg<std::string> choice(std::string_view name, std::span<const std::string_view> choices) const;
  // An array of strings, each not blank (none when absent).
  Arg<std::vector<std::string>> strings(std::string_view name) const;
  // Where a page starts: the cursor a previous page gave, 0 when absent.
  Arg<std::int64_t> cursor(std::string_view name) const;
  // The argument as it was given (null when absent).
  const Json& raw(std::string_view name) const;

 private:
  const Json& args_;
};

#define TRY_OK(expr) \
  if (auto checked = (expr); !checked) return std::unexpected(checked.error())

// `var` names a new variable, which parentheses cannot enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRY_ARG(var, expr)                                   \
  auto var##_got = (expr);                                   \
  if (!var##_got) return std::unexpected(var##_got.error()); \
  auto var = std::move(*var##_got)
// NOLINTEND(bugprone-macro-parentheses)

// Schema pieces.
Json str_schema(std::string_view description);
Json nullable(std::string_view type);
Json object_schema(Json properties, std::vector<std::string> required = {});
// An output schema: an object whose named members are described and any
// others allowed.
Json output_schema(Json properties, std::vector<std::string> required = {});
Json array_of(Json items);
Json typed(std::string_view type);
// A schema with its default stated.
Json with_default(Json schema, Json value);
Json folder_arg(std::string_view description, std::optional<std::string_view> fallback);
Json limit_arg(std::int64_t fallback);
Json cursor_arg();
// The members a paged answer adds: total and next_cursor.
void add_paging_schema(Json& properties);

// One page of `items` from `offset`: the slice under `key`, the total and,
// when more follow, the cursor of the next page.
Json paged(std::string_view key, const Json& items, std::int64_t offset, std::int64_t limit);

// A page the operation cut itself: `items` from `offset` on, of `total`,
// shaped as `paged` shapes its slice.
Json page_of(std::string_view key, Json items, std::int64_t offset, std::int64_t total);

// What a tool's operation gave: its structured answer, the warnings that
// go with it (without the program prefix) and, when the answer reads
// better otherwise, the text blocks of the result in place of the answer
// serialised.
struct Answer {
  Json structured;
  std::vector<std::string> warnings;
  std::optional<std::vector<std::string>> text = std::nullopt;
};
using Ran = app::Expected<Answer>;
// A call's arguments that cannot make a request are the model's to
// correct; an operation's failure is the tool's.
using Called = std::expected<Ran, BadArgument>;

// What every call is given: the operations' context and the roots `graph`
// scans.
struct Served {
  app::Context context;
  std::vector<std::string> scan_roots;
};

// The hints a client reads about a tool's effects.
struct Hints {
  bool read_only;
  bool destructive;
  bool idempotent;
  bool open_world;
};

// Describes one tool: its schemas, its hints and how a call runs its
// operation.
struct Binding {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  Hints hints;
  Json (*input)();
  Json (*output)();
  Called (*call)(const Json& args, const Served& served);
};

// The tools that change notes in place: edit, move and delete.
std::span<const Binding> change_bindings();

}  // namespace mcp_server
