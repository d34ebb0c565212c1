// The submission category picker: search by name or path, ticks that take ancestors along and
// descendants away, confirming within the current tree and for the opening account only, and the
// refresh against the fake site, its end gated by the test.
#include <QSignalSpy>
#include <QtTest>

#include "core/state/app_state.h"
#include "look/desk_scope.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/submission_categories_state.h"

namespace {

const char* tree = R"({"code":0,"data":[
  {"id":1,"name":"游戏","children":[{"id":11,"name":"汉化"},{"id":12,"name":"生肉"}]},
  {"id":2,"name":"音声","children":[{"id":21,"name":"ASMR","children":[{"id":211,"name":"中文字幕"}]}]}]})";

QStringList paths(const CategoriesState& picker) {
  QStringList out;
  const CategoryRowsModel* rows = picker.rows();
  for (int i = 0; i < rows->rowCount(); ++i)
    out.append(rows->data(rows->index(i), CategoryRowsModel::PathRole).toString());
  return out;
}

int rowOf(const CategoriesState& picker, const QString& path) { return int(paths(picker).indexOf(path)); }

QList<qint64> ids(const QVariantList& list) {
  QList<qint64> out;
  for (const QVariant& id : list) out.append(id.toLongLong());
  return out;
}

}  // namespace

class SubmissionCategoriesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<AppState> state;
  std::unique_ptr<DeskScope> scope;

  std::unique_ptr<CategoriesState> picker(const QVariantList& start) {
    auto made = std::make_unique<CategoriesState>();
    made->setScope(scope.get());
    made->begin(start);
    return made;
  }

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "hoshino", "星野");
    fixture->addUser(8, "mia", "米娅");
    fixture->site->on("GET", "/api/v1/category/list", FakeReply::json(Json::parse(tree)));
    state = fixture->startedState();
    fixture->signIn(*state, "hoshino");
    // The sign-in reads the tree in the background: nothing of it is in flight afterwards.
    QTRY_VERIFY(!state->categories().empty());
    scope = std::make_unique<DeskScope>(state.get(), [](const DeskRoute&) {});
  }
  void cleanup() {
    scope.reset();
    state.reset();
    fixture.reset();
  }

  void searchAndTicks() {
    auto p = picker({});
    QCOMPARE(paths(*p), (QStringList{"游戏", "游戏 / 汉化", "游戏 / 生肉", "音声", "音声 / ASMR",
                                     "音声 / ASMR / 中文字幕"}));
    QCOMPARE(p->countLine(), QStringLiteral("官网目录 6 项 · 已选 0 项"));
    p->setQuery(QStringLiteral("汉化"));
    QCOMPARE(paths(*p), QStringList{"游戏 / 汉化"});
    p->setQuery(QStringLiteral("游戏 / 汉"));
    QCOMPARE(paths(*p), QStringList{"游戏 / 汉化"});
    p->setQuery(QStringLiteral("asmr / 中"));  // case does not matter
    QCOMPARE(paths(*p), QStringList{"音声 / ASMR / 中文字幕"});
    p->setQuery(QStringLiteral("不存在"));
    QVERIFY(p->noMatch());
    p->setQuery(QString());

    p->toggle(rowOf(*p, "游戏 / 汉化"));
    QCOMPARE(p->selected(), (QList<qint64>{1, 11}));
    QVERIFY(p->rows()->data(p->rows()->index(0), CategoryRowsModel::CheckedRole).toBool());
    p->toggle(rowOf(*p, "音声 / ASMR / 中文字幕"));
    QCOMPARE(p->countLine(), QStringLiteral("官网目录 6 项 · 已选 5 项"));
    // Unticking removes the category and everything below it; its ancestors stay.
    p->toggle(rowOf(*p, "游戏"));
    QCOMPARE(p->selected(), (QList<qint64>{2, 21, 211}));
    p->toggle(rowOf(*p, "音声 / ASMR"));
    QCOMPARE(p->selected(), QList<qint64>{2});
    p->clear();
    QVERIFY(p->selected().isEmpty());
  }

  // A category the site removed since it was chosen is not handed back.
  void confirmKeepsTheCurrentTree() {
    auto p = picker({11, 404, 1});
    QVERIFY(p->canConfirm());
    QSignalSpy chosen(p.get(), &CategoriesState::chosen);
    p->confirm();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(ids(chosen[0][0].toList()), (QList<qint64>{11, 1}));
  }

  void anotherAccountCannotConfirm() {
    auto p = picker({1});
    fixture->signIn(*state, "mia");
    QVERIFY(!p->canConfirm());
    QSignalSpy chosen(p.get(), &CategoriesState::chosen);
    p->confirm();
    QCOMPARE(chosen.size(), 0);
  }

  void refreshThatFindsNothing() {
    auto p = picker({11});
    auto gate = ReplyGate::make();
    FakeReply empty = FakeReply::json(Json::parse(R"({"code":0,"data":[]})"));
    empty.gate = gate;
    fixture->site->on("GET", "/api/v1/category/list", empty);
    p->refresh();
    QVERIFY(p->loading());
    QVERIFY(!p->canConfirm());
    gate->open();
    QTRY_VERIFY(!p->loading());
    QCOMPARE(p->error(), QStringLiteral("暂时无法获取分类，请联网后重试"));
    QVERIFY(p->noMatch());
    QVERIFY(!p->canConfirm());
    QCOMPARE(p->countLine(), QStringLiteral("官网目录 0 项 · 已选 1 项"));
  }

  // A refresh shows the new tree at once; one that ends after the dialog closed leaves it alone.
  void refreshAfterClosing() {
    auto p = picker({});
    auto gate = ReplyGate::make();
    FakeReply gone = FakeReply::json(Json::parse(R"({"code":0,"data":[]})"));
    gone.gate = gate;
    fixture->site->on("GET", "/api/v1/category/list", gone);
    p->refresh();
    QVERIFY(p->loading());
    QVERIFY(!p->canConfirm());
    p->end();
    gate->open();
    QTRY_VERIFY(!p->loading());
    QVERIFY(state->categories().empty());
    QCOMPARE(p->error(), QString());
  }
};

QTEST_MAIN(SubmissionCategoriesTest)
#include "tst_submission_categories.moc"
