#pragma once
// Pure functions over the site's category tree for the home filter: flattening, branches, toggling
// a node in a selection, intersecting a stored selection with the tree, testing a post.
// A selection is an insertion-ordered set of ids of 1 and above.
#include <QList>
#include <QString>
#include <optional>

#include "base/json.h"

namespace category_preferences {

using Selection = QList<qint64>;

// Depth first, each node before its descendants; only list "children" count, only their maps.
Json categoryNodes(const Json& nodes);
// The ids (1 and above) of the node and its descendants, in categoryNodes order.
Selection categoryBranch(const Json& node);
// On adds the branch; off removes it and every ancestor of the node.
void toggleCategory(Selection& selection, const Json& node, bool on, const Json& tree);
// The selected ids that occur in the tree, in the selection's order.
Selection effectiveCategories(const Selection& selection, const Json& tree);
bool matchesCategories(const Json& post, const Selection& selection);
// The list answer of an empty selection: no posts, one page.
Json emptyPostPage(int page);
// The home filter bar's summary of the stored setting (none: no filter); stored ids count as
// stored, also those that left the tree.
QString filterSummary(const std::optional<Selection>& stored);
// Every id (1 and above) of the tree.
Selection allIds(const Json& tree);

}  // namespace category_preferences
