#pragma once
// The site's category tree ({id, name, children} objects, read leniently) in flat form: one
// CategoryPath per category with its full path from the top.
#include <QList>
#include <QString>

#include "base/json.h"

struct CategoryPath {
  qint64 id = 0;
  QString path;       // names from the top down, joined with " / "
  QList<qint64> ids;  // ids on the path, top first, this category last

  bool operator==(const CategoryPath&) const = default;
};

namespace category_tree {

// A number truncated, a text parsed as an integer, anything else 0.
qint64 nodeId(const Json& node);
QString nodeName(const Json& node);
// The children that are objects.
QList<const Json*> children(const Json& node);
// The objects of a tree level (the tree itself is the top level).
QList<const Json*> level(const Json& nodes);

}  // namespace category_tree

namespace submission_workbench {

// Pre-order; a node with an id below 1, or repeating an id of its ancestors, is left out with its
// whole subtree. An id on two branches gives two entries.
QList<CategoryPath> fullCategoryPaths(const Json& tree);

}  // namespace submission_workbench
