/*
 * Reads category nodes leniently and flattens their tree with an explicit stack instead of
 * recursion. The node lists hold pointers into the caller's JSON, which must outlive them; the
 * finished CategoryPath entries own their data.
 */
#include "core/submission/category_path.h"

#include <cmath>

namespace category_tree {

qint64 nodeId(const Json& node) {
  const Json& id = api::member(node, "id");
  if (id.is_number_integer()) return id.get<qint64>();
  if (id.is_number_float()) {
    const double value = id.get<double>();
    // Converting a double outside the qint64 range is undefined, hence the bound. 12.9 gives 12,
    // and infinity gives 0.
    return std::isfinite(value) && std::fabs(value) < 9e18 ? qint64(std::trunc(value)) : 0;
  }
  if (id.is_string()) {
    bool ok = false;
    const qint64 value = QString::fromStdString(id.get<std::string>()).trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
  }
  return 0;
}

QString nodeName(const Json& node) { return api::text(api::member(node, "name")); }

QList<const Json*> level(const Json& nodes) {
  QList<const Json*> out;
  if (nodes.is_array())
    for (const Json& node : nodes)
      if (node.is_object()) out.append(&node);
  return out;
}

QList<const Json*> children(const Json& node) { return level(api::member(node, "children")); }

}  // namespace category_tree

namespace submission_workbench {

QList<CategoryPath> fullCategoryPaths(const Json& tree) {
  struct Step {
    const Json* node;
    CategoryPath parent;
  };
  QList<CategoryPath> out;
  std::vector<Step> stack;
  const auto push = [&](const QList<const Json*>& nodes, const CategoryPath& parent) {
    // Pushed in reverse so that the first sibling is popped first, which keeps the output in the
    // tree's order.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) stack.push_back({*it, parent});
  };
  push(category_tree::level(tree), CategoryPath{});
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    const qint64 id = category_tree::nodeId(*step.node);
    // Skipping before the push below drops the subtree too. The check looks at ancestors only, so
    // the same id on another branch is kept.
    if (id < 1 || step.parent.ids.contains(id)) continue;
    CategoryPath entry;
    entry.id = id;
    const QString name = category_tree::nodeName(*step.node);
    entry.path = step.parent.ids.isEmpty() ? name : step.parent.path + QStringLiteral(" / ") + name;
    // For node 7 under top node 3, ids becomes [3, 7].
    entry.ids = step.parent.ids;
    entry.ids.append(id);
    out.append(entry);
    push(category_tree::children(*step.node), entry);
  }
  return out;
}

}  // namespace submission_workbench
