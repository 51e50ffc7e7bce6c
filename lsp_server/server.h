#pragma once
// The vault as a language server (LSP 3.17): JSON-RPC requests and
// notifications in, responses and notifications out. The front end reads
// the frames and writes what the server sends.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/places.h"
#include "lsp_server/vault_view.h"
#include "util/json.h"

namespace lsp_server {

// LSP's error codes beside JSON-RPC's (mcp/server.h).
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kInvalidRequestState = -32600;
inline constexpr int kRequestFailed = -32803;

// The commands workspace/executeCommand runs.
inline constexpr std::string_view kDailyCommand = "vorna.daily";
inline constexpr std::string_view kCaptureCommand = "vorna.capture";

using Writer = std::function<void(const util::Json& message)>;

class Server {
 public:
  Server(app::Places places, Writer writer);

  // Handles one message's bytes (a parse error is answered).
  void handle_body(std::string_view body);
  void handle(const util::Json& message);
  // Answers a message that could not be read whole.
  void reject(int code, std::string_view message);

  // Set by the exit notification; the status the process ends with (0 when
  // shutdown came first).
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  using Result = std::expected<util::Json, std::pair<int, std::string>>;
  Result dispatch(const std::string& method, const util::Json& params);
  void notify(const std::string& method, const util::Json& params);

  // Lifecycle and documents.
  util::Json initialize(const util::Json& params);
  void did_open(const util::Json& params);
  void did_change(const util::Json& params);
  void did_close(const util::Json& params);
  void did_save(const util::Json& params);
  void did_change_watched(const util::Json& params);
  // Features.
  Result document_symbols(const util::Json& params);
  Result workspace_symbols(const util::Json& params);
  Result completion(const util::Json& params);
  Result definition(const util::Json& params);
  Result references(const util::Json& params);
  Result hover(const util::Json& params);
  Result code_actions(const util::Json& params);
  Result rename(const util::Json& params);
  Result execute_command(const util::Json& params);

  // The open document's text, else the note's text on disk.
  struct Doc {
    std::string uri;
    std::string rel;  // vault-relative; empty outside the vault
    std::string text;
  };
  std::optional<Doc> document(const util::Json& params);
  // The request's document, the cursor's byte offset in it, and the link
  // under the cursor with the note it leads to (`target` empty when none
  // answers). No link is looked for in a document outside the vault.
  struct Cursor {
    Doc doc;
    std::size_t offset = 0;
    std::optional<DocLink> link;
    std::string target;
  };
  std::expected<Cursor, std::pair<int, std::string>> cursor(const util::Json& params);
  std::string text_of(const std::string& rel);
  void publish_diagnostics(const std::string& uri);
  void refresh(const std::string& rel);
  std::string uri_of(std::string_view rel) const;

  app::Places configured_;
  // The vault served: the configured one until the client's workspace names another.
  std::unique_ptr<VaultView> vault_;
  Writer writer_;
  std::map<std::string, std::string> open_;  // uri -> text
  bool initialized_ = false;
  bool shut_down_ = false;
  std::optional<int> exit_status_;
  // The client's workspace edit capabilities.
  bool document_changes_ = false;
  bool rename_files_ = false;
  bool create_files_ = false;
};

}  // namespace lsp_server
