#pragma once
// The domain legend: the fixed list of domains a fleet project can belong
// to, with the colour each is drawn in.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core {

struct DomainSpec {
  std::string_view key;  // as written in project descriptors
  std::string_view colour_name;  // plain colour name
  std::string_view hex;  // "#" and six lower-case hex digits
  std::string_view description;
  std::uint8_t ansi256;  // matching 256-colour terminal palette index
};

// The legend in its fixed order (the order of rosters and of the graph JSON).
inline constexpr std::array<DomainSpec, 8> kDomainLegend{{
    {"fleet-infra", "blue", "#3b82f6",
     "the fleet's own machinery \u2014 vorna, daemons, hubs, agent engines, shared plumbing", 33},
    {"driver", "orange", "#f97316", "machine drivers \u2014 GUI/OS automation for one platform", 208},
    {"channel", "cyan", "#06b6d4", "message transports in and out of the fleet", 44},
    {"gen-suite", "magenta", "#d946ef", "generative/creative suites \u2014 media in, media out", 165},
    {"product", "green", "#22c55e", "things sold or shipped to people outside the fleet", 40},
    {"research", "purple", "#8b5cf6",
     "compression, tensors, language experiments \u2014 knowledge first, product maybe", 99},
    {"website", "teal", "#14b8a6", "sites and their content pipelines", 30},
    {"ops", "neutral", "#9ca3af", "running the company \u2014 finance, brand, ecosystem bookkeeping", 245},
}};

inline std::span<const DomainSpec> legend() { return kDomainLegend; }

// The entry whose key equals `key` exactly (case-sensitive, no trimming).
std::optional<DomainSpec> spec(std::string_view key);

// The keys in legend order joined by ", ".
std::string roster();

}  // namespace core
