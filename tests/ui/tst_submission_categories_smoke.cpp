// The submission category picker on screen over the fake site's tree: opened over a selection,
// searched through its field, ticked by a click, light and dark, wide and narrow, without a QML
// warning.
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include "core/state/app_state.h"
#include "look/desk_scope.h"
#include "look/theme.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/submission_categories_state.h"
#include "ui_smoke_helper.h"

using test::await;

namespace {

// Drives the category picker through one full choice against a fake site, once for each of four
// theme and size pairs. The fixture serves the tree below as the category reply, and the signed-in
// state loads it before the picker opens over categories 1 and 11. A search narrows the rows, a
// click on one row adds to the selection, and confirming emits the chosen ids. The test reads the
// picker's own state object between steps, so rows, count line and selection are checked apart
// from the screenshots. Ids skip numbers and the last top category has no children.
const char* tree = R"({"code":0,"data":[
  {"id":1,"name":"游戏","children":[{"id":11,"name":"汉化"},{"id":12,"name":"生肉"},{"id":13,"name":"安卓游戏"},
    {"id":14,"name":"游戏补丁"},{"id":15,"name":"游戏存档"}]},
  {"id":2,"name":"音声","children":[{"id":21,"name":"ASMR"},{"id":22,"name":"中文音声"}]},
  {"id":3,"name":"动画","children":[{"id":31,"name":"同人动画"},{"id":32,"name":"3D动画"}]},
  {"id":4,"name":"漫画","children":[{"id":41,"name":"同人志"},{"id":42,"name":"单行本"}]},
  {"id":6,"name":"图片","children":[{"id":61,"name":"CG集"},{"id":62,"name":"图包"}]},
  {"id":8,"name":"软件","children":[{"id":81,"name":"工具"}]},
  {"id":10,"name":"其他"}]})";

// Depth first, and the first match wins. Hidden items are passed over, so a null result can mean
// either absent or not on screen; a null start also gives null.
QQuickItem* find(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name && from->isVisible()) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* hit = find(child, name)) return hit;
  return nullptr;
}

}  // namespace

class SubmissionCategoriesSmokeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The theme is one shared instance, so a dark row would otherwise leave the next test dark. This
  // runs after each data row, also when the row failed.
  void cleanup() { Theme::instance()->setDark(false); }

  void picker_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << false << QSize(1280, 820);
    QTest::newRow("dark wide") << true << QSize(1280, 820);
    QTest::newRow("light narrow") << false << QSize(680, 800);
    QTest::newRow("dark narrow") << true << QSize(680, 800);
  }
  void picker() {
    QFETCH(bool, dark);
    QFETCH(QSize, size);
    Theme::instance()->setDark(dark);
    SiteFixture fixture;
    fixture.addUser(7, "hoshino", "星野");
    fixture.site->on("GET", "/api/v1/category/list", FakeReply::json(Json::parse(tree)));
    auto state = fixture.startedState();
    fixture.signIn(*state, "hoshino");
    await(state->loadCategories());
    // Holds a plain pointer to the state. Locals are destroyed in reverse order, so the window
    // declared below goes first, then this scope, then the state it points to.
    DeskScope scope(state.get(), [](const DeskRoute&) {});

    UiSmoke smoke(UiSmoke::OnWarning::Fail, size);
    smoke.setContextObject(QStringLiteral("deskScope"), &scope);
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\n"
                         "Rectangle { color: Theme.background\n"
                         "  property alias picker: picker\n"
                         "  SubmissionCategories { id: picker; anchors.fill: parent; scope: deskScope } }"));
    QObject* picker = smoke.root()->property("picker").value<QObject*>();
    QVERIFY(picker);
    // The signal is declared in QML and has no C++ member pointer, hence the string form; its
    // untyped parameter arrives as a QVariant.
    QSignalSpy chosen(picker, SIGNAL(chosen(QVariant)));
    QMetaObject::invokeMethod(picker, "show", Q_ARG(QVariant, QVariant(QVariantList{1, 11})));
    QTest::qWait(200);  // the dialog fades in
    QVERIFY(smoke.settle());
    const QString tag = QString(dark ? "-dark" : "-light") + (size.width() > 700 ? "-wide" : "-narrow");
    smoke.screenshot(QStringLiteral("submission-categories") + tag);

    auto* state_ = picker->property("pickerState").value<CategoriesState*>();
    QVERIFY(state_);
    // 7 top categories and 14 children make 21; the selection passed to show, 1 and 11, makes the
    // 2.
    QCOMPARE(state_->countLine(), QStringLiteral("官网目录 21 项 · 已选 2 项"));
    QQuickItem* search = find(smoke.window()->contentItem(), QStringLiteral("categories.search"));
    QVERIFY(search);
    search->setProperty("text", QStringLiteral("图"));
    QVERIFY(smoke.settle());
    // CG集 has no 图 in its own name; it is matched through its parent's, as its path is 图片 / CG集.
    QCOMPARE(state_->rows()->rowCount(), 3);  // 图片, 图片 / CG集, 图片 / 图包
    smoke.screenshot(QStringLiteral("submission-categories-search") + tag);

    // A click on the last row ticks 图片 / 图包 and its top category.
    QQuickItem* list = find(smoke.window()->contentItem(), QStringLiteral("categories.list"));
    QVERIFY(list);
    QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
    QQuickItem* row = nullptr;
    // The list's rows are children of its content item, not of the list itself, and are told apart
    // by their path property.
    for (QQuickItem* child : content->childItems())
      if (child->property("path").toString() == QStringLiteral("图片 / 图包")) row = child;
    QVERIFY(row);
    const QPointF centre = row->mapToScene(QPointF(24, row->height() / 2));
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QVERIFY(smoke.settle());
    // Ticking child 62 also adds its top category 6, placed before it, and both follow the ids
    // already selected.
    QCOMPARE(state_->selected(), (QList<qint64>{1, 11, 6, 62}));

    QQuickItem* confirm = find(smoke.window()->contentItem(), QStringLiteral("categories.confirm"));
    QVERIFY(confirm && confirm->isEnabled());
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier,
                      confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
    QTRY_COMPARE(chosen.size(), 1);
    // The first index is the emission, the second its argument: the same ids in the same order as
    // the picker's state held.
    QCOMPARE(chosen[0][0].toList(), (QVariantList{1, 11, 6, 62}));
    QVERIFY(smoke.settle());
  }
};

QTEST_MAIN(SubmissionCategoriesSmokeTest)
#include "tst_submission_categories_smoke.moc"
