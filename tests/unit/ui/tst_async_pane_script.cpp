// The loading pane's script loader: what a page's function settles with, throws or is.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <memory>

#include "ui/async_pane_state.h"

class AsyncPaneScriptTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void settlements_data() {
    QTest::addColumn<QByteArray>("loader");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    QTest::newRow("resolves") << QByteArray("function() { return Promise.resolve({ title: '晨雾' }) }")
                              << true << QString();
    QTest::newRow("plain value") << QByteArray("function() { return { title: '晨雾' } }") << true
                                 << QString();
    // A page's own failure: its code and message reach the pane as they are.
    QTest::newRow("rejects with a code")
        << QByteArray("function() { return Promise.reject({ code: 403, message: '没有权限' }) }") << false
        << QStringLiteral("没有权限");
    // Anything else is an unknown failure: the pane's general text, never the script's words.
    QTest::newRow("rejects with an error")
        << QByteArray("function() { return Promise.reject(new Error('boom')) }") << false
        << QStringLiteral("请重试；如果问题持续，可在设置中复制诊断信息。");
    QTest::newRow("throws") << QByteArray("function() { throw new Error('boom') }") << false
                            << QStringLiteral("Error: boom");
    QTest::newRow("not a function") << QByteArray("42") << false << QStringLiteral("无法载入内容");
  }
  void settlements() {
    QFETCH(QByteArray, loader);
    QFETCH(bool, answered);
    QFETCH(QString, text);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Lyrano.App\nAsyncPaneState { loader: " + loader + " }", QUrl());
    std::unique_ptr<QObject> made(component.create());
    QVERIFY2(made, qPrintable(component.errorString()));
    auto* pane = qobject_cast<AsyncPaneState*>(made.get());
    QVERIFY(pane);
    QList<std::exception_ptr> recorded;
    pane->setRecorder([&recorded](std::exception_ptr error) { recorded.append(error); });
    pane->start();
    QTRY_VERIFY(!pane->loading());
    QCOMPARE(pane->hasData(), answered);
    QCOMPARE(pane->hasError(), !answered);
    QCOMPARE(pane->errorText(), text);
    if (answered) QCOMPARE(api::text(api::member(*pane->data(), "title")), QStringLiteral("晨雾"));
    // Every failure is recorded for the diagnostics, whatever the view shows.
    QCOMPARE(recorded.size(), answered ? 0 : 1);
    // The settlement receiver goes with deleteLater once the promise has settled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

QTEST_GUILESS_MAIN(AsyncPaneScriptTest)
#include "tst_async_pane_script.moc"
