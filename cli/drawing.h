#pragma once
// Drawings on standard output, shared by the verbs that draw (graph, links):
// the --format option and the redacted, rendered drawing.
#include <expected>
#include <optional>

#include "cli/fail.h"
#include "cli/flags.h"
#include "draw/diagram.h"

namespace cli {

// The format named by --format; nothing when the option is absent; a usage
// failure when it names no format.
std::expected<std::optional<draw::Format>, Fail> format_option(const Flags& flags);

// Every text of the drawing goes through secret redaction before it is laid
// out, so placeholders are escaped like any other text of the format.
Outcome print_drawing(draw::Diagram d, draw::Format format);

}  // namespace cli
