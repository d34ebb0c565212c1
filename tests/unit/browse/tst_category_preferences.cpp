// The home filter's functions over the category tree: flattening, branches, toggling with its
// effect on ancestors, the stored selection against the tree, and the bar's summary.
#include <QtTest>

#include "core/browse/category_preferences.h"

using namespace category_preferences;

namespace {

// 1 ─ 11 ─ 111 ─ 1111
//   └ 12
// 2 (children given as a map: a leaf)
// 3 ─ "31" (an id as text)
const Json tree = Json::parse(R"([
  {"id": 1, "name": "游戏", "children": [
     {"id": 11, "name": "角色扮演", "children": [{"id": 111, "name": "日式", "children": [{"id": 1111, "name": "回合制"}]}]},
     {"id": 12, "name": "独立"}, "not a node"]},
  {"id": 2, "name": "动画", "children": {"id": 21}},
  {"id": 3, "name": "音乐", "children": [{"id": "31", "name": "原创"}, {"id": 0, "name": "无编号"}]}
])");

Json nodeOf(qint64 id) {
  for (const Json& node : categoryNodes(tree))
    if (node["id"] == Json(id) || node["id"] == Json(std::to_string(id))) return node;
  return Json::object();
}

QString ids(const Selection& selection) {
  QStringList out;
  for (qint64 id : selection) out << QString::number(id);
  return out.join(' ');
}

}  // namespace

class CategoryPreferencesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flattensDepthFirstAndReadsOnlyListChildren() {
    QStringList names;
    for (const Json& node : categoryNodes(tree))
      names << QString::fromStdString(node["name"].get<std::string>());
    QCOMPARE(names.join(' '), QStringLiteral("游戏 角色扮演 日式 回合制 独立 动画 音乐 原创 无编号"));
    QCOMPARE(ids(allIds(tree)), QStringLiteral("1 11 111 1111 12 2 3 31"));
    QCOMPARE(ids(categoryBranch(nodeOf(11))), QStringLiteral("11 111 1111"));
  }

  void toggle() {
    // Off: the grandchild, its descendants, its parent and the root go; on again: only the branch.
    Selection selection = allIds(tree);
    toggleCategory(selection, nodeOf(111), false, tree);
    QCOMPARE(ids(selection), QStringLiteral("12 2 3 31"));
    toggleCategory(selection, nodeOf(111), true, tree);
    QCOMPARE(ids(selection), QStringLiteral("12 2 3 31 111 1111"));
    // Ancestors are not added even when every descendant is selected.
    toggleCategory(selection, nodeOf(11), true, tree);
    QVERIFY(!selection.contains(1));
  }

  void effectiveKeepsOrderAndDropsUnknown() {
    QCOMPARE(ids(effectiveCategories({31, 99, 2, 1}, tree)), QStringLiteral("31 2 1"));
    QVERIFY(effectiveCategories({99}, tree).isEmpty());
    QVERIFY(effectiveCategories({1}, Json::array()).isEmpty());
  }

  void matchesAnyCategoryOfThePost() {
    QVERIFY(matchesCategories(Json::parse(R"({"categories": [{"id": 5}, {"id": "12"}]})"), {12}));
    QVERIFY(!matchesCategories(Json::parse(R"({"categories": [{"id": 5}]})"), {12}));
    QVERIFY(!matchesCategories(Json::object(), {12}));
  }

  void emptyPageHasOnePage() {
    QCOMPARE(
        emptyPostPage(3).dump(),
        std::string(R"({"data":[],"meta":{"pagination":{"current_page":3,"total_pages":1,"total":0}}})"));
  }

  void summary() {
    QCOMPARE(filterSummary(std::nullopt), QStringLiteral("正在浏览全部分类"));
    QCOMPARE(filterSummary(Selection{}), QStringLiteral("未勾选分类"));
    QCOMPARE(filterSummary(Selection{1, 999}), QStringLiteral("仅显示已选的 2 个分类"));
  }
};

QTEST_GUILESS_MAIN(CategoryPreferencesTest)
#include "tst_category_preferences.moc"
