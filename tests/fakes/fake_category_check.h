#pragma once
// The built-in AI's answer to a category check (a "preflight" task whose second segment is the
// candidate catalog): deterministic, so tests and the demo see the same choice. A candidate whose
// last path segment the known traits name wins; otherwise the first candidate that states no
// resource version; otherwise the first candidate.
#include <nlohmann/json.hpp>
#include <optional>

namespace fake_category_check {

// The reply {"edits", "metadata", "notes": [the choice as JSON text]}, or none when the request
// is no category check.
std::optional<nlohmann::ordered_json> replyFor(const nlohmann::ordered_json& request);

}  // namespace fake_category_check
