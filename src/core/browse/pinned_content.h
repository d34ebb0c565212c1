#pragma once
// What the site's "is_sticky" marks as pinned, and a page ordered pinned first without repeats.
#include "base/json.h"

namespace pinned_content {

// true, 1 and "1" are pinned; anything else ("true", 2, "0", missing) is not.
bool isPinned(const Json& record);

// Pinned records first, then the others, each group in its order; a record whose id (1 or more)
// was seen earlier is dropped, records without an id are all kept.
Json pinnedFirst(const Json& records);

}  // namespace pinned_content
