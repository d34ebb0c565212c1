/*
 * Keeps a category selection in step with a tree of categories and applies it to posts. The tree
 * functions flatten nested nodes through one walk, and ids are collected through addUnique, which
 * gives lists without duplicates or ids below 1. A selection is a plain list of ids, so one saved
 * earlier can name categories the current tree lacks until effectiveCategories filters it.
 */
#include "core/browse/category_preferences.h"

#include "core/browse/site_records.h"
#include "core/net/api.h"

namespace category_preferences {

namespace {

void addUnique(Selection& selection, qint64 id) {
  if (id >= 1 && !selection.contains(id)) selection.append(id);
}

qint64 idOf(const Json& node) { return api::number(site_records::member(node, "id")); }

// Parents come out before their children, and each copied node still holds its "children", which
// lets toggleCategory ask for the branch of a flattened node.
void walk(const Json& nodes, Json& out) {
  if (!nodes.is_array()) return;
  for (const Json& node : nodes) {
    if (!node.is_object()) continue;
    out.push_back(node);
    walk(site_records::member(node, "children"), out);
  }
}

}  // namespace

Json categoryNodes(const Json& nodes) {
  Json out = Json::array();
  walk(nodes, out);
  return out;
}

Selection categoryBranch(const Json& node) {
  Selection ids;
  Json one = Json::array();
  one.push_back(api::object(node));
  for (const Json& each : categoryNodes(one)) addUnique(ids, idOf(each));
  return ids;
}

void toggleCategory(Selection& selection, const Json& node, bool on, const Json& tree) {
  const Selection branch = categoryBranch(node);
  if (on) {
    for (qint64 id : branch) addUnique(selection, id);
    return;
  }
  // Switching off also clears each ancestor, since a parent must not stay checked once part of its
  // branch is off. With 1 > 2 > 3 all selected, switching off 2 removes 2 and 3, then 1, whose
  // branch contains 2. Switching on never adds ancestors.
  for (qint64 id : branch) selection.removeAll(id);
  const qint64 toggled = idOf(node);
  for (const Json& each : categoryNodes(tree)) {
    if (categoryBranch(each).contains(toggled)) selection.removeAll(idOf(each));
  }
}

Selection effectiveCategories(const Selection& selection, const Json& tree) {
  const Selection known = allIds(tree);
  Selection out;
  for (qint64 id : selection) {
    if (known.contains(id)) addUnique(out, id);
  }
  return out;
}

bool matchesCategories(const Json& post, const Selection& selection) {
  for (qint64 id : site_records::categoryIds(post)) {
    if (selection.contains(id)) return true;
  }
  return false;
}

// Has the shape of a site list answer, so browsePageCount reads it as one page.
Json emptyPostPage(int page) {
  Json pagination = Json::object();
  pagination["current_page"] = page;
  pagination["total_pages"] = 1;
  pagination["total"] = 0;
  Json meta = Json::object();
  meta["pagination"] = pagination;
  Json out = Json::object();
  out["data"] = Json::array();
  out["meta"] = meta;
  return out;
}

QString filterSummary(const std::optional<Selection>& stored) {
  // No stored selection means no filter, whereas a stored empty one means nothing is checked; the
  // two must stay distinct.
  if (!stored) return QStringLiteral("正在浏览全部分类");
  if (stored->isEmpty()) return QStringLiteral("未勾选分类");
  return QStringLiteral("仅显示已选的 %1 个分类").arg(stored->size());
}

Selection allIds(const Json& tree) {
  Selection ids;
  for (const Json& node : categoryNodes(tree)) addUnique(ids, idOf(node));
  return ids;
}

}  // namespace category_preferences
