/*
 * Loads the shared views into a test window and checks what they show and how they answer: paging,
 * skeleton cards, the cache strip, the picture viewer and the confirmation dialogs. One fake
 * picture site is started before the cases and kept for all of them, so its record of requests
 * carries over from one case to the next. The cases look items up by object name in the visual
 * tree, press them or invoke their signals, and poll until the result shows. Screenshots are taken
 * along the way, mostly after the window has settled.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include "core/config/deployment.h"
#include "fake_server.h"
#include "look/theme.h"
#include "picture_site.h"
#include "test_ca.h"
#include "ui/page_feedback.h"
#include "ui_smoke_helper.h"

namespace {

// A page as the browsing screens build it from the shared views (tests/ui/shared_views_page.qml).
QByteArray pageQml(const QString& origin) {
  // The QML is read from the source tree named by the environment. An unreadable file gives empty
  // QML, and the failure is left to the caller's check of loadInline.
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + QStringLiteral("/tests/ui/shared_views_page.qml"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // QString::arg replaces the lowest numbered place marker everywhere in the text, so the page can
  // use the origin more than once.
  return QString::fromUtf8(file.readAll()).arg(origin).toUtf8();
}

// Items by name through the visual tree (delegates and popups are not QObject children).
void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out) {
  // Depth first, with an item ahead of its children, so the order of the result is that of the
  // tree. Hidden items are included, and a null start adds nothing.
  if (!from) return;
  if (from->objectName() == name) out.append(from);
  const auto children = from->childItems();
  for (QQuickItem* child : children) collect(child, name, out);
}
QList<QQuickItem*> findAll(QQuickItem* from, const char* name) {
  QList<QQuickItem*> out;
  collect(from, QString::fromLatin1(name), out);
  return out;
}
QQuickItem* find(QQuickItem* from, const char* name) {
  // With several items of one name the first in tree order wins. Null means that the item is not
  // in the tree now, which the cases poll for both ways: until an item is made and until it is
  // gone.
  const auto all = findAll(from, name);
  return all.isEmpty() ? nullptr : all.first();
}

}  // namespace

class SharedViewsSmokeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeServer> server;

 private Q_SLOTS:
  void initTestCase() {
    // Started once and held by the test object, so the address stays the same for all cases.
    server = test::startPictureSite();
    auto serve = [this](const char* path, QByteArray png) {
      test::servePng(*server, QString::fromLatin1(path), std::move(png));
    };
    serve("/img/a.png", gradientPng(640, 360, QColor(0x8A6ADB), QColor(0xE797B7)));
    serve("/img/b.png", gradientPng(640, 360, QColor(0x3D7BD9), QColor(0x9FE0C9)));
    serve("/img/u.png", gradientPng(80, 80, QColor(0xF2A65A), QColor(0x8A6ADB)));
  }

  void page_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void page() {
    QFETCH(bool, dark);
    // Set before the page is loaded, so that its first frame already has the right colours.
    Theme::instance()->setDark(dark);
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(pageQml(server->origin())));
    QQuickItem* root = smoke.window()->contentItem();
    // The pane answers and the pictures arrive.
    QTRY_VERIFY(find(root, "pagination") != nullptr);
    // The first run fetches the pictures (the second finds them decoded in memory); a loaded
    // machine may take its time over the TLS handshakes.
    QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo(QStringLiteral("/img/a.png")).isEmpty() &&
                                 !server->requestsTo(QStringLiteral("/img/b.png")).isEmpty(),
                             30000);
    QTest::qWait(400);  // the pictures decoded, for the screenshot only
    QVERIFY(smoke.settle());
    // Only "上一页" on the last page; the Referer goes with the picture.
    QQuickItem* previous = find(root, "pagination.previous");
    QQuickItem* next = find(root, "pagination.next");
    QVERIFY(previous && next);
    QVERIFY(previous->isEnabled());
    QVERIFY(!next->isEnabled());
    // The request record covers the whole run and the light row comes first, so first() is that
    // row's own request. In the dark row the wait above is met at once by these earlier requests.
    if (!dark) {
      const auto requests = server->requestsTo(QStringLiteral("/img/a.png"));
      QVERIFY(!requests.isEmpty());
      QCOMPARE(requests.first().header("Referer"), (server->origin() + QStringLiteral("/")).toUtf8());
      // Checked only after the other pictures were asked for. Before that, the absence of a
      // request would prove nothing.
      QVERIFY(server->requestsTo(QStringLiteral("/c.png")).isEmpty());
    }
    smoke.screenshot(dark ? QStringLiteral("shared-views-dark") : QStringLiteral("shared-views-light"));
    // The theme is shared by the whole process and the later cases do not set it, so it goes back
    // to light here.
    Theme::instance()->setDark(false);
  }

  void narrowWindow() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(699, 700));
    QVERIFY(smoke.loadInline(pageQml(server->origin())));
    QTRY_VERIFY(find(smoke.window()->contentItem(), "pagination") != nullptr);
    QTest::qWait(300);
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("shared-views-narrow"));
  }

  void skeletonGrid() {
    // The width is chosen for round numbers: 1064 less 2 × 32 of padding leaves 1000, and four
    // columns have three gaps of 16 between them, 48 in all.
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1064, 700));
    QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nLoadingLayout { anchors.fill: parent }"));
    const auto cards = findAll(smoke.window()->contentItem(), "skeletonCard");
    int shown = 0;
    for (QQuickItem* card : cards) {
      // The search returns hidden cards too. isVisible is also false when a parent is hidden, so
      // only cards on show are measured and counted.
      if (!card->isVisible()) continue;
      ++shown;
      QCOMPARE(card->width(), 238.0);  // (1000 − 48) ÷ 4 inside 32 of padding on each side
    }
    // Two rows of four. The count also guards the loop: if no card were found, no width would be
    // compared and the case would pass.
    QCOMPARE(shown, 8);
    smoke.screenshot(QStringLiteral("shared-skeleton"));
  }

  // The cache strip is made only over a cached copy: it names the copy and reloads the pane.
  void cacheStripOverACachedCopy() {
    // The loader marks its first answer with _lyrano_cache and leaves the mark off the second. So
    // load 1 must bring the strip, and the press on refresh must raise loads to 2 and take the
    // strip away.
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(700, 400));
    QVERIFY(smoke.loadInline(
        "import QtQuick\nimport Lyrano.App\n"
        "AsyncPane {\n"
        "  anchors.fill: parent\n"
        "  property int loads: 0\n"
        "  loader: function() { loads += 1\n"
        "    return Promise.resolve(loads === 1 ? { n: 1, _lyrano_cache: true } : { n: 2 }) }\n"
        "  builder: Component { Item { property var result; property var reload } }\n"
        "}"));
    QQuickItem* top = smoke.window()->contentItem();
    QTRY_VERIFY(find(top, "asyncPane.strip"));
    QCOMPARE(find(top, "asyncPane.strip")->property("text").toString(), QStringLiteral("已从本机缓存载入"));
    QVERIFY(smoke.settle());
    QQuickItem* refresh = find(top, "asyncPane.refresh");
    QVERIFY(refresh && refresh->isVisible());
    // A real mouse press at the button's centre, converted to window coordinates: for a button of
    // 40 by 20 the local point is (20, 10). An item lying over the button would take the press and
    // fail the case.
    QTest::mouseClick(smoke.window(), Qt::LeftButton, {},
                      refresh->mapToScene(QPointF(refresh->width() / 2, refresh->height() / 2)).toPoint());
    QTRY_COMPARE(smoke.root()->property("loads").toInt(), 2);
    // The strip has to leave the tree. A strip that was only hidden would still be found.
    QTRY_VERIFY(!find(top, "asyncPane.strip"));
  }

  void viewerAndDialog() {
    UiSmoke smoke;
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\n"
                         "Rectangle { color: Theme.background\n"
                         "  SnackBarHost { objectName: 'messageHost' }\n"
                         "  id: root\n"
                         "  function showBytes(b) { SharedActions.showImage(root, '', b, undefined) }\n"
                         "  function showBroken() { SharedActions.showImage(root, "
                         "'https://localhost:1/none.png', new ArrayBuffer(0), undefined) }\n"
                         "  function ask() { SharedActions.confirm(root, '删除草稿', '删除后无法恢复。', "
                         "'删除', function(yes) { answer = yes ? 1 : 0 }) }\n"
                         "  property int answer: -1 }"));
    QObject* root = smoke.root();
    // A QML function with untyped parameters takes QVariant, so the bytes are wrapped in one to
    // match its signature. The script sees a QByteArray as an ArrayBuffer.
    QMetaObject::invokeMethod(root, "showBytes",
                              Q_ARG(QVariant, QVariant(gradientPng(900, 600, Qt::darkCyan, Qt::yellow))));
    QQuickItem* top = smoke.window()->contentItem();
    QTRY_VERIFY(find(top, "viewer.picture"));
    QTest::qWait(300);
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("shared-viewer"));
    auto* close = find(top, "viewer.close");
    QVERIFY(close);
    // Invoking the signal runs its handlers without a mouse press, so the button's position plays
    // no part here.
    QMetaObject::invokeMethod(close, "clicked");
    QTRY_VERIFY(!find(top, "viewer.close"));  // the next viewer's buttons are its own

    QMetaObject::invokeMethod(root, "showBroken");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // The error item may exist before it is shown, so both are asked for. The lambda is
          // called anew at each try, which looks the item up again instead of keeping an old
          // pointer.
          auto* error = find(top, "viewer.error");
          return error && error->isVisible();
        }(),
        30000);
    smoke.screenshot(QStringLiteral("shared-viewer-error"));
    QMetaObject::invokeMethod(find(top, "viewer.close"), "clicked");
    QTRY_VERIFY(!find(top, "viewer.close"));

    QMetaObject::invokeMethod(root, "ask");
    QTRY_VERIFY(find(top, "confirm.action"));
    QTest::qWait(600);
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("shared-confirm"));
    QMetaObject::invokeMethod(find(top, "confirm.action"), "clicked");
    // The answer starts at -1, so a 1 can come only from a yes: a no would give 0, and no callback
    // at all would leave -1.
    QTRY_COMPARE(root->property("answer").toInt(), 1);
    QVERIFY(smoke.settle());
  }

  // A picture about to be added is confirmed over the picture itself: the shared dialog shows the
  // prepared JPEG (at most 300 high) above the size line, and "确认添加" hands the bytes back.
  void pictureConfirmation() {
    UiSmoke smoke;
    QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nRectangle { color: Theme.background }"));
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(gradientPng(1200, 800, Qt::darkCyan, Qt::yellow));
    // Closed before the picking starts, so that the buffered PNG is fully on disk when its path is
    // read.
    file.close();
    shared::Feedback feedback;
    feedback.context = qobject_cast<QQuickItem*>(smoke.root());
    // Replaces the choice of a file: the path is given at once, so no file dialog waits for a
    // user.
    feedback.pickImage = [path]() -> QCoro::Task<QString> { co_return path; };
    // The outer optional tells whether pickJpeg has returned, the inner one whether it gave a
    // picture. Empty outside means still waiting, empty inside means ended without a picture.
    std::optional<std::optional<QByteArray>> picked;
    // The feedback is passed by value, so the coroutine's frame keeps its own copy while it is
    // suspended. The lambda captures nothing, and the result it refers to is declared before the
    // task and outlives it.
    auto run = [](shared::Feedback feedback,
                  std::optional<std::optional<QByteArray>>& into) -> QCoro::Task<> {
      into = co_await feedback.pickJpeg();
    };
    // A QCoro task starts running when it is called. It is kept and not awaited, because it can
    // end only after the press on the action further down in this same function.
    auto task = run(feedback, picked);
    QQuickItem* top = smoke.window()->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(find(top, "confirm.image") && find(top, "confirm.image")->isVisible(), 30000);
    QQuickItem* picture = find(top, "confirm.image");
    QTRY_VERIFY(picture->property("sourceSize").toSize().width() > 0);
    // The source is 800 high, so the limit of 300 really applies. The lower bound rules out a
    // picture squeezed to almost nothing.
    QVERIFY(picture->height() > 100 && picture->height() <= 300);
    // Only the end of the text is compared, because the size in front of it depends on the JPEG
    // encoder.
    QVERIFY(find(top, "confirm.text")
                ->property("text")
                .toString()
                .endsWith("KB · 已去除EXIF信息\n动图只保留一帧"));
    QTest::qWait(400);
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("shared-confirm-picture"));
    QMetaObject::invokeMethod(find(top, "confirm.action"), "clicked");
    QTRY_VERIFY(picked.has_value());
    // A JPEG begins with the bytes FF D8. The file picked was a PNG, so this shows that the
    // converted picture came back and not the original.
    QVERIFY(picked->has_value() && (*picked)->startsWith("\xff\xd8"));
  }
};

QTEST_MAIN(SharedViewsSmokeTest)
#include "tst_shared_views.moc"
