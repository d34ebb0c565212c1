#pragma once
// The page bar's rules: the page count of a list answer and the jump field's target.
#include <QString>
#include <optional>

#include "base/json.h"

namespace browse_pagination {

// meta.pagination.total_pages read leniently; below 1 (or missing) is 1.
int browsePageCount(const Json& answer);
// The jump field's digits as a page of 1..count, or nothing.
std::optional<int> jumpTarget(const QString& text, int count);
// "请输入 1–N 页".
QString jumpError(int count);

}  // namespace browse_pagination
