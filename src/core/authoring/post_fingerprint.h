#pragma once
// The edit-conflict baseline of a site post.
#include <QString>

#include "base/json.h"

namespace authoring {
// Lower-case hex SHA-256 of the compact JSON array [title, content, thumb, status, created_at,
// ascending category ids, ascending tag names].
QString postFingerprint(const Json& post);
}  // namespace authoring
