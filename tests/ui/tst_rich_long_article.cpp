// A long article in RichContent inside a scrolling view: only the blocks near the screen exist,
// scrolling builds the next ones and releases the far ones, pictures are fetched only when near and
// decoded at the width they are drawn at, and a spoiler the reader revealed survives scrolling
// away and back.
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include "fake_server.h"
#include "picture_site.h"
#include "ui_smoke_helper.h"

void qml_register_types_Lyrano_App();

namespace {

const QByteArray page =
    "import QtQuick\n"
    "import Lyrano.App\n"
    "\n"
    "Rectangle {\n"
    "    id: root\n"
    "    color: Theme.background\n"
    "    property string html\n"
    "    Flickable {\n"
    "        objectName: \"flick\"\n"
    "        anchors.fill: parent\n"
    "        contentHeight: content.height\n"
    "        clip: true\n"
    "        RichContent {\n"
    "            id: content\n"
    "            objectName: \"content\"\n"
    "            width: 600\n"
    "            html: root.html\n"
    "            selectable: true\n"
    "            maxImageHeight: 520\n"
    "        }\n"
    "    }\n"
    "}\n";

constexpr int kSections = 60;

QString article(const QString& origin) {
  QString out;
  for (int i = 0; i < kSections; ++i) {
    out += QStringLiteral("<h3>第%1节</h3><p>").arg(i);
    for (int k = 0; k < 30; ++k) out += QStringLiteral("山路被薄雾笼罩，远处的村落只露出几片青瓦。");
    if (i == 1) out += QStringLiteral("答案是<span class=\"text-forbidden\">那座石桥</span>。");
    out += QStringLiteral("</p><p><img src=\"%1/img/%2.png\"></p>").arg(origin).arg(i);
  }
  return out;
}

template <typename Pred>
QList<QQuickItem*> find(QQuickItem* from, Pred pred) {
  QList<QQuickItem*> out;
  QList<QQuickItem*> stack{from};
  while (!stack.isEmpty()) {
    QQuickItem* item = stack.takeLast();
    if (pred(item)) out << item;
    stack << item->childItems();
  }
  return out;
}
QQuickItem* named(QQuickItem* from, const char* name) {
  return find(from, [name](QQuickItem* i) { return i->objectName() == QLatin1String(name); }).value(0);
}
int built(QQuickItem* content) { return content->property("builtCount").toInt(); }

}  // namespace

class RichLongArticleTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeServer> server;

 private Q_SLOTS:
  void initTestCase() {
    qml_register_types_Lyrano_App();
    server = test::startPictureSite();
    const QByteArray png = gradientPng(1600, 1000, QColor(0x2E9F78), QColor(0x477BD2));
    for (int i = 0; i < kSections; ++i) test::servePng(*server, QStringLiteral("/img/%1.png").arg(i), png);
  }

  void buildsOnlyWhatIsNear() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(800, 600));
    QVERIFY(smoke.loadInline(page, {{"html", article(server->origin())}}));
    QQuickItem* root = smoke.window()->contentItem();
    QQuickItem* content = named(root, "content");
    QQuickItem* flick = named(root, "flick");
    QVERIFY(content && flick);
    QTRY_VERIFY(built(content) > 0);  // the parse runs off the GUI thread
    QVERIFY(content->property("blocks").toList().size() >= kSections * 3);
    QVERIFY(smoke.settle());
    QVERIFY2(built(content) <= 16, qPrintable(QString::number(built(content))));
    QVERIFY(content->height() > 20 * 600);

    // The first picture arrives, decoded at the column's width rather than its own 1600.
    const auto ready = [content] {
      return find(content, [](QQuickItem* i) {
        return i->inherits("CachedImage") && i->property("status").toInt() == 2;
      });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!ready().isEmpty(), 10000);
    for (QQuickItem* picture : ready()) {
      const int decoded = picture->property("sourceSize").toSize().width();
      QVERIFY2(decoded <= 640, qPrintable(QString::number(decoded)));
    }
    QVERIFY(!server->requestsTo("/img/0.png").isEmpty());
    const QString last = QStringLiteral("/img/%1.png").arg(kSections - 1);
    QVERIFY(server->requestsTo(last).isEmpty());

    QQuickItem* heading = nullptr;
    QMetaObject::invokeMethod(content, "itemAt", Q_RETURN_ARG(QQuickItem*, heading), Q_ARG(int, 0));
    QPointer<QQuickItem> firstBlock(heading);
    QVERIFY(firstBlock);

    // The reader reveals the spoiler near the top (a real click), then scrolls far away.
    QPointer<QQuickItem> spoiler = named(content, "rich.spoiler");
    QVERIFY(spoiler);
    flick->setProperty("contentY", spoiler->mapToItem(content, QPointF(0, 0)).y() - 100);
    QVERIFY(smoke.settle());
    QTest::qWait(20);
    QVERIFY(spoiler);
    QTest::mouseClick(smoke.window(), Qt::LeftButton, {},
                      spoiler->mapToScene(QPointF(spoiler->width() / 2, spoiler->height() / 2)).toPoint());
    QTRY_VERIFY(spoiler->property("revealed").toBool());

    for (int step = 0; step < 60; ++step) {
      const double end = flick->property("contentHeight").toDouble() - flick->height();
      flick->setProperty("contentY", std::min(end, flick->property("contentY").toDouble() + 1200));
      QVERIFY(smoke.settle());
      QTest::qWait(10);
      QVERIFY2(built(content) <= 30, qPrintable(QString::number(built(content))));
    }
    QVERIFY(flick->property("contentY").toDouble() > 10 * 600);
    QTRY_VERIFY(!firstBlock);  // released once far away …
    QVERIFY(spoiler);          // … but the block the reader touched is kept
    QVERIFY(spoiler->property("revealed").toBool());
    QTRY_VERIFY(!server->requestsTo(last).isEmpty());  // the pictures near the end were fetched

    // Back at the top the same spoiler is still open.
    flick->setProperty("contentY", 0);
    QVERIFY(smoke.settle());
    QTest::qWait(20);
    QVERIFY(spoiler && spoiler->property("revealed").toBool());
    QVERIFY(smoke.settle());
  }

  // The rest of a long article comes in under the head already on screen: what the reader has
  // built, selected and scrolled to stays. The only pool thread is held by a gate once the head's
  // build has been handed to it, so the rest comes only when the test opens the gate.
  void restComesUnderTheHead() {
    QString html;
    for (int i = 0; i < 400; ++i) html += article(server->origin()).section("</p>", 0, 0) + "</p>";
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(800, 600));
    QVERIFY(smoke.loadInline(page));
    QQuickItem* root = smoke.window()->contentItem();
    QQuickItem* content = named(root, "content");
    QQuickItem* flick = named(root, "flick");
    QVERIFY(content && flick);

    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    const auto restore = qScopeGuard([&] {
      gate.release(100);
      pool->waitForDone();
      pool->setMaxThreadCount(threads);
    });
    smoke.root()->setProperty("html", html);  // the head's build is queued
    pool->start([&gate] { gate.acquire(); });
    QTRY_VERIFY(built(content) > 0);
    QVERIFY(content->property("loading").toBool());
    const int headBlocks = content->property("blocks").toList().size();
    QVERIFY(headBlocks >= 24 && headBlocks < 800);
    QVERIFY(smoke.settle());
    flick->setProperty("contentY", 300);
    QVERIFY(smoke.settle());
    QQuickItem* top = nullptr;
    QMetaObject::invokeMethod(content, "itemAt", Q_RETURN_ARG(QQuickItem*, top), Q_ARG(int, 2));
    QPointer<QQuickItem> shownBlock(top);
    QVERIFY(shownBlock);
    QMetaObject::invokeMethod(content, "selectAll");
    const QString selected = content->property("selectedText").toString();
    QVERIFY(!selected.isEmpty());
    const double headHeight = content->height();

    gate.release();
    QTRY_VERIFY(!content->property("loading").toBool());
    QVERIFY(smoke.settle());
    QCOMPARE(content->property("blocks").toList().size(), 800);
    QVERIFY(content->height() > headHeight);
    QVERIFY(shownBlock);
    QMetaObject::invokeMethod(content, "itemAt", Q_RETURN_ARG(QQuickItem*, top), Q_ARG(int, 2));
    QCOMPARE(top, shownBlock.data());
    QCOMPARE(flick->property("contentY").toDouble(), 300.0);
    QCOMPARE(content->property("selectedText").toString(), selected);
  }
};

QTEST_MAIN(RichLongArticleTest)
#include "tst_rich_long_article.moc"
