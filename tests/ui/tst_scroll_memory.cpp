// The scroll memory over a list view of a C++ model: a stored place is taken once the content is
// long enough for it, in the shell's page storage as in a plain script object; the user's place is
// kept there and comes back in a new view; a reset of the model puts the list back where it was;
// until the user scrolls the list stays at its top while its header grows, and once scrolled the
// rows stay where they are.
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QStringListModel>
#include <QtTest>

#include "ui_smoke_helper.h"

namespace {

const QByteArray listView = R"(
import QtQuick
import Lyrano.App

Item {
    id: root
    width: 400
    height: 300
    required property var rows
    property var bucket: null
    property real headerHeight: 0
    readonly property alias view: list
    readonly property alias memory: memory
    ListView {
        id: list
        anchors.fill: parent
        model: root.rows
        header: Rectangle { width: 400; height: root.headerHeight; color: "steelblue" }
        delegate: Rectangle { width: 400; height: 50; border.width: 1 }
        ScrollMemory { id: memory; view: list; storage: root.bucket; storageKey: "rows" }
    }
}
)";

QStringList rowsOf(int count) {
  QStringList rows;
  for (int i = 0; i < count; ++i) rows << QString::number(i);
  return rows;
}

QQuickItem* viewOf(UiSmoke& smoke) { return smoke.root()->property("view").value<QQuickItem*>(); }
QObject* memoryOf(UiSmoke& smoke) { return smoke.root()->property("memory").value<QObject*>(); }
double contentY(QQuickItem* view) { return view->property("contentY").toDouble(); }
double startY(QQuickItem* view) {
  return view->property("originY").toDouble() - view->property("topMargin").toDouble();
}

// The page storage of the shell, or a script object made in the view's engine.
QVariant makeStorage(UiSmoke& smoke, bool shell, QQmlPropertyMap& map) {
  if (shell) return QVariant::fromValue<QObject*>(&map);
  return QVariant::fromValue(smoke.engine().newObject());
}

double stored(UiSmoke& smoke, bool shell, QQmlPropertyMap& map) {
  if (shell) return map.contains("rows") ? map.value("rows").toDouble() : -1;
  const QJSValue bucket = smoke.root()->property("bucket").value<QJSValue>();
  return bucket.hasProperty("rows") ? bucket.property("rows").toNumber() : -1;
}

}  // namespace

class ScrollMemoryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storages_data() {
    QTest::addColumn<bool>("shell");
    QTest::newRow("page storage") << true;
    QTest::newRow("script object") << false;
  }

  // A stored place waits until the content reaches it; the user's own place is kept and comes
  // back in a new view over the same storage.
  void storages() {
    QFETCH(bool, shell);
    QStringListModel rows(rowsOf(3));
    QQmlPropertyMap map;
    map.insert("rows", 600.0);
    {
      UiSmoke smoke;
      const QVariant storage = makeStorage(smoke, shell, map);
      if (!shell) storage.value<QJSValue>().setProperty("rows", 600);
      QVERIFY(
          smoke.loadInline(listView, {{"rows", QVariant::fromValue<QObject*>(&rows)}, {"bucket", storage}}));
      QQuickItem* view = viewOf(smoke);
      QVERIFY(smoke.settle());
      // Three rows are too short for the place: it stays to be taken.
      QCOMPARE(contentY(view), startY(view));
      QVERIFY(memoryOf(smoke)->property("pending").toBool());
      rows.setStringList(rowsOf(40));
      QTRY_COMPARE(contentY(view), 600.0);
      QVERIFY(!memoryOf(smoke)->property("pending").toBool());
      QVERIFY(smoke.settle());
      QCOMPARE(contentY(view), 600.0);

      // The user scrolls on: the storage follows.
      view->setProperty("contentY", 850.0);
      QCOMPARE(stored(smoke, shell, map), 850.0);
      view->setProperty("contentY", 900.0);
      QCOMPARE(stored(smoke, shell, map), 900.0);
    }
    // The shell's storage outlives the view (a script object lives and dies with its engine).
    if (!shell) return;
    UiSmoke again;
    QVERIFY(again.loadInline(listView, {{"rows", QVariant::fromValue<QObject*>(&rows)},
                                        {"bucket", QVariant::fromValue<QObject*>(&map)}}));
    QTRY_COMPARE(contentY(viewOf(again)), 900.0);
  }

  // Without a storage: a reset rebuilds the list from its start, and the memory puts it back where
  // the user had it; a list at its top stays there.
  void rebuilds() {
    QStringListModel rows(rowsOf(40));
    QStringListModel others(rowsOf(60));
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(listView, {{"rows", QVariant::fromValue<QObject*>(&rows)}}));
    QQuickItem* view = viewOf(smoke);
    QVERIFY(smoke.settle());
    rows.setStringList(rowsOf(40));
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), startY(view));

    view->setProperty("contentY", 700.0);
    QVERIFY(smoke.settle());
    rows.setStringList(rowsOf(40));
    QTRY_COMPARE(contentY(view), 700.0);
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), 700.0);

    // A new model: its resets are followed, the old one's are not.
    smoke.root()->setProperty("rows", QVariant::fromValue<QObject*>(&others));
    QVERIFY(smoke.settle());
    view->setProperty("contentY", 1200.0);
    others.setStringList(rowsOf(60));
    QTRY_COMPARE(contentY(view), 1200.0);
    rows.setStringList(rowsOf(2));
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), 1200.0);
  }

  // A header arriving late: the list stays at its top, the header in view, until the user scrolls;
  // then the rows in view stay in view while the header grows.
  void growingHeader() {
    QStringListModel rows(rowsOf(40));
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(listView, {{"rows", QVariant::fromValue<QObject*>(&rows)}}));
    QQuickItem* view = viewOf(smoke);
    QVERIFY(smoke.settle());
    smoke.root()->setProperty("headerHeight", 120.0);
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), startY(view));
    smoke.root()->setProperty("headerHeight", 260.0);
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), startY(view));
    QCOMPARE(startY(view), -260.0);

    view->setProperty("contentY", 400.0);
    QVERIFY(smoke.settle());
    smoke.root()->setProperty("headerHeight", 500.0);
    QVERIFY(smoke.settle());
    QCOMPARE(contentY(view), 400.0);
  }
};

QTEST_MAIN(ScrollMemoryTest)
#include "tst_scroll_memory.moc"
