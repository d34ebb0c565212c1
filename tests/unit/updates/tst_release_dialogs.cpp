// The release dialogs in a real offscreen window: the offer opens and answers through its buttons,
// and the progress dialog starts the download once shown, stays up while it runs, and after a
// failure shows the error and "关闭". No QML warning is allowed.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/updates/release_updates.h"
#include "fake_server.h"
#include "pages/updates/release_updates_state.h"
#include "test_await.h"
#include "test_ca.h"

namespace {
// Kept at file level because `qInstallMessageHandler` takes a plain function, which cannot carry a
// test object along.
QStringList warnings;
void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
}

// A visible button of that text anywhere in the window's item tree (popups sit in its overlay).
QQuickItem* findButton(QQuickItem* under, const QString& text) {
  // The search goes depth first and skips a hidden item with its whole subtree, so a button inside
  // a closed popup is not found. The text must match exactly, and null means no such button yet,
  // which lets the callers poll.
  for (QQuickItem* item : under->childItems()) {
    if (!item->isVisible()) continue;
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text) return item;
    if (QQuickItem* found = findButton(item, text)) return found;
  }
  return nullptr;
}
// Emits the button's signal directly instead of sending mouse events, so neither its position nor
// an overlapping item matters.
void click(QQuickItem* item) { QMetaObject::invokeMethod(item, "clicked"); }
}  // namespace

class ReleaseDialogsTest : public QObject {
  Q_OBJECT
  FakeServer service;
  QTemporaryDir support;
  QTemporaryDir temporary;
  QQmlEngine engine;
  QQuickWindow window;
  // Created by the QML component and deleted in `cleanupTestCase`. `controller` is read from its
  // property and must not be used after that.
  QObject* view = nullptr;
  ReleaseUpdatesState* controller = nullptr;

  // Popups are plain objects and not visual items, so they are searched among the view's `QObject`
  // children, while buttons are searched in the window's item tree. The class is matched by name
  // because its C++ type is private to Qt.
  QList<QObject*> openPopups() {
    QList<QObject*> open;
    for (QObject* popup : view->findChildren<QObject*>())
      if (popup->inherits("QQuickPopup") && popup->property("visible").toBool()) open << popup;
    return open;
  }
  QQuickItem* button(QObject*, const QString& text) { return findButton(window.contentItem(), text); }
  static int closePolicy(QObject* popup) { return popup->property("closePolicy").toInt(); }

 private Q_SLOTS:
  void initTestCase() {
    // On Unix `QDir::tempPath` follows this variable, so the download folder used further down
    // lands in a directory that is removed after the run.
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    Deployment deployment = deployment::defaults();
    deployment.serviceOrigin = service.origin();
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    // The test server's origin and certificate are made current before the app state and the QML
    // view are created.
    deployment::setCurrent(deployment);
    // Installed before the component is loaded, so warnings from loading it are caught as well.
    qInstallMessageHandler(record);
    window.resize(1280, 820);
    window.show();
    QQmlComponent component(&engine, QUrl("qrc:/Lyrano/App/ReleaseUpdates.qml"));
    AppState::Options options;
    options.supportDirectory = support.path();
    auto* state = new AppState(options, this);
    // The state is passed as an initial property, so it is set before the component completes;
    // assigning it afterwards would let bindings first run without it.
    view = component.createWithInitialProperties({{"appState", QVariant::fromValue<QObject*>(state)}});
    QVERIFY2(view, qPrintable(component.errorString()));
    // A component gives its root item no visual parent, and without one nothing would appear in
    // the window.
    qobject_cast<QQuickItem*>(view)->setParentItem(window.contentItem());
    controller = view->property("controller").value<ReleaseUpdatesState*>();
    QVERIFY(controller);
    QCOMPARE(controller->appState(), state);
  }
  void cleanupTestCase() {
    // The view goes first while messages are still recorded, so warnings from its teardown count
    // in the last check.
    delete view;
    qInstallMessageHandler(nullptr);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
  }

  void offerAnswersThroughItsButtons() {
    // The answer is pending until a button is pressed, so the task is kept and awaited after the
    // click. Awaiting it here would block the test.
    auto offer = controller->offerRelease("发现新版本 0.4.0", "修复若干问题");
    // The popup may open or close over several turns of the event loop, so its count is polled and
    // not compared once.
    QTRY_COMPARE(openPopups().size(), 1);
    QVERIFY(button(view, "立即更新"));
    QVERIFY(button(view, "暂时不更新"));
    click(button(view, "立即更新"));
    QVERIFY(test::await(std::move(offer)));
    QTRY_COMPARE(openPopups().size(), 0);

    auto declined = controller->offerRelease("发现新版本 0.4.0", "");
    QTRY_COMPARE(openPopups().size(), 1);
    QMetaObject::invokeMethod(openPopups().first(), "close");  // dismissing counts as no
    QVERIFY(!test::await(std::move(declined)));
    QVERIFY(warnings.isEmpty());
  }

  void progressDialogFailsThenCloses() {
    // The 503 reply is what makes the download fail.
    service.on("GET", "/releases/lyrano.deb", FakeReply::text("busy", 503));
    const Json release{{"available", true},
                       {"platform", updates::updatePlatform},
                       {"versionCode", 11},
                       {"versionName", "0.4.0"},
                       {"url", (service.origin() + "/releases/lyrano.deb").toStdString()},
                       {"size", 10},
                       {"sha256", std::string(64, 'a')}};
    auto download = controller->downloadRelease(release, QDir::tempPath() + "/lyrano-update-x");
    QTRY_COMPARE(openPopups().size(), 1);
    QObject* dialog = openPopups().first();
    QCOMPARE(closePolicy(dialog), 0);  // no way to dismiss it while it runs
    // Shown, it starts the download by itself.
    QTRY_VERIFY_WITH_TIMEOUT(controller->download() && controller->download()->failed(), 30000);
    // The reader sees a general sentence, not the status code or the server's "busy".
    QCOMPARE(controller->download()->progressText(), QStringLiteral("下载暂时不可用，请稍后重试"));
    QTRY_VERIFY(button(view, "关闭"));
    QCOMPARE(closePolicy(dialog), 0x10);  // escape only, never a tap outside
    click(button(view, "关闭"));
    // The task finishes once the dialog is closed, not at the moment of failure, and gives no
    // value since nothing was downloaded.
    QCOMPARE(test::await(std::move(download), 60000), std::nullopt);
    QTRY_COMPARE(openPopups().size(), 0);
    // The controller must let go of the failed download.
    QVERIFY(!controller->download());
  }
};

// A `QQuickWindow` needs a GUI application, so the variant without one would not do here.
QTEST_MAIN(ReleaseDialogsTest)
#include "tst_release_dialogs.moc"
