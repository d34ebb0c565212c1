/*
 * Checks the app's main view and the UiSmoke harness that loads it. Two tests bring up the real
 * view, once by resource URL and once by module import. The data-driven test feeds small inline
 * documents to the harness and compares its verdict with the expected one, and the last covers
 * initial properties, context objects and a window as root. Each test builds its own UiSmoke, so
 * the tests share no state.
 */
#include <QQuickItem>
#include <QtTest>

#include "ui_smoke_helper.h"

class MainSmokeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void mainLoadsWithoutWarnings() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl(QStringLiteral("qrc:/Lyrano/App/Main.qml"))));
    // The cast yields null for a Window root, so the next check also pins Main.qml to being an
    // item.
    auto* root = qobject_cast<QQuickItem*>(smoke.root());
    QVERIFY(root);
    QCOMPARE(root->size(), QSizeF(1280, 820));
    smoke.screenshot(QStringLiteral("main"));
  }

  void appModuleImports() {
    UiSmoke smoke;
    QVERIFY(smoke.loadInline("import Lyrano.App\nMain {}"));
  }

  // The harness must notice each way QML reports trouble, and stay quiet on plain output.
  void warningsAreCaught_data() {
    QTest::addColumn<QByteArray>("qml");
    // Text the joined warnings must contain; empty means the load must succeed. The "careful" row
    // thus needs a false result and that word.
    QTest::addColumn<QString>("expected");
    QTest::newRow("reference error in a binding")
        << QByteArray("import QtQuick\nItem { width: missingThing.width }") << "missingThing";
    QTest::newRow("console.warn")
        << QByteArray("import QtQuick\nItem { Component.onCompleted: console.warn('careful') }") << "careful";
    QTest::newRow("console.error")
        << QByteArray("import QtQuick\nItem { Component.onCompleted: console.error('bad') }") << "bad";
    QTest::newRow("unknown type") << QByteArray("import QtQuick\nItem { NoSuchType {} }") << "NoSuchType";
    // Matched on the document's name, not on the parser's wording.
    QTest::newRow("syntax error") << QByteArray("import QtQuick\nItem { width: }") << "Inline.qml";
    QTest::newRow("missing required property")
        << QByteArray("import QtQuick\nItem { required property string title }") << "title";
    QTest::newRow("console.log is fine")
        << QByteArray("import QtQuick\nItem { Component.onCompleted: console.log('hi') }") << QString();
  }
  void warningsAreCaught() {
    QFETCH(QByteArray, qml);
    QFETCH(QString, expected);
    UiSmoke smoke(UiSmoke::OnWarning::Record);
    const bool clean = smoke.loadInline(qml);
    QCOMPARE(clean, expected.isEmpty());
    if (!expected.isEmpty())
      QVERIFY2(smoke.warnings().join('\n').contains(expected), qPrintable(smoke.warnings().join('\n')));
  }

  void propertiesContextAndWindowRoots() {
    // Declared before the harness so that it is destroyed after it, while bindings may still refer
    // to it.
    QObject helper;
    helper.setObjectName(QStringLiteral("from context"));
    UiSmoke smoke;
    smoke.setContextObject(QStringLiteral("helper"), &helper);
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport QtQuick.Window\n"
                         "Window { required property string title; property string seen: helper.objectName;"
                         " width: 200; height: 100 }",
                         {{QStringLiteral("title"), QStringLiteral("岚帆")}}));
    QCOMPARE(smoke.window(), qobject_cast<QQuickWindow*>(smoke.root()));
    QCOMPARE(smoke.root()->property("title").toString(), QStringLiteral("岚帆"));
    // The value comes through a binding, so this shows the context object was reachable from the
    // document.
    QCOMPARE(smoke.root()->property("seen").toString(), QStringLiteral("from context"));
  }
};

QTEST_MAIN(MainSmokeTest)
#include "tst_main_smoke.moc"
