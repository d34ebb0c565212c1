// The article page in the shell against the fake site: a long article, one with videos and one
// with download cards and a lottery load without a QML warning in both themes and both widths,
// the favourite button works from the page, and a site article opens from a link or a QR code
// in the body.
#include <QProcess>
#include <QQuickItem>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "fake_articles.h"
#include "fake_site_reading.h"
#include "look/theme.h"
#include "site_fixture.h"
#include "test_await.h"
#include "test_ca.h"
#include "ui/images/cached_image.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"

using test::await;

namespace {

using ui_shell::search;

constexpr qint64 kLinks = 60;  // a body with a link to another article
constexpr qint64 kQr = 62;     // a body with a QR code that holds another article's address

QString linksBody(const QString& origin) {
  return QStringLiteral("<p><a href=\"%1/archives/61\">下一篇：港口之夜</a></p>").arg(origin);
}

QString qrBody(const QString& origin) {
  return QStringLiteral(
             "<p>扫码阅读下一篇：</p><p><img src=\"%1/uploads/qr/next.png\" alt=\"二维码\" "
             "width=\"240\" height=\"240\"></p>")
      .arg(origin);
}

// The text item of the rendered body that shows `text`.
QQuickItem* textShowing(QQuickItem* at, const QString& text) {
  if ((at->inherits("QQuickTextEdit") || at->inherits("QQuickText")) && at->isVisible() &&
      at->property("text").toString().contains(text))
    return at;
  for (QQuickItem* child : at->childItems())
    if (QQuickItem* found = textShowing(child, text)) return found;
  return nullptr;
}

QQuickItem* find(UiSmoke& smoke, const char* name) {
  return search<QQuickItem>(smoke.root(), QString::fromLatin1(name));
}

// Both themes at the window's own size: each width gets a window of its own.
void shoot(UiSmoke& smoke, AppState& state, const QString& name) {
  for (bool dark : {false, true}) {
    await(state.setDark(dark));
    QVERIFY(smoke.settle());
    QTest::qWait(30);
    smoke.screenshot(name + (dark ? "-dark" : "-light") +
                     (smoke.window()->width() > 700 ? "-wide" : "-narrow"));
  }
  await(state.setDark(false));
  QVERIFY(smoke.settle());
}

// A drag from the middle of the body's first text down to the bottom of the window selects from
// there on, across whatever blocks lie between, and shows it in each of them.
void selectByDragging(UiSmoke& smoke) {
  QQuickItem* content = find(smoke, "article.content");
  QList<QQuickItem*> texts;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
    if (at->inherits("QQuickTextEdit")) texts.append(at);
    for (QQuickItem* child : at->childItems()) collect(child);
  };
  // The body's blocks are built once its HTML has been parsed off the event loop.
  QTRY_VERIFY_WITH_TIMEOUT((texts.clear(), collect(content), !texts.isEmpty()), 30000);
  QVERIFY(smoke.settle());
  QQuickItem* first = *std::min_element(texts.begin(), texts.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
  });
  const QPoint start = first->mapToScene(QPointF(first->width() / 2, 10)).toPoint();
  const QPoint end(start.x(), smoke.window()->height() - 30);
  QTest::mousePress(smoke.window(), Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(smoke.window(), start + (end - start) * step / 10);
  QTest::mouseRelease(smoke.window(), Qt::LeftButton, Qt::NoModifier, end);
  QVERIFY(smoke.settle());
  const QString selected = content->property("selectedText").toString();
  QVERIFY(!selected.isEmpty());
  QVERIFY(first->property("selectedText").toString().length() > 0);
  QString shown = first->property("selectedText").toString();
  shown.replace(QChar(0x2029), u'\n').replace(QChar(QChar::Nbsp), u' ').remove(QChar(0xFFFC));
  QVERIFY(selected.startsWith(shown));
}

}  // namespace

class ArticleSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  std::unique_ptr<FakeReadingSite> reading;
  std::unique_ptr<AppState> state;

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "mia", "米娅");
    reading = std::make_unique<FakeReadingSite>(*fixture->site);
    reading->user = [] { return qint64(7); };
    const QString origin = fixture->site->origin();
    reading->post = [origin](qint64 id) -> std::optional<Json> {
      Json post = Json::object();
      post["id"] = id;
      post["title"] = "夏日港口：一段安静的旅程（完整汉化版）";
      post["content"] = id == kLinks ? linksBody(origin).toStdString()
                        : id == kQr  ? qrBody(origin).toStdString()
                                     : fake_articles::articleBody(id, origin).toStdString();
      post["user"] = Json{{"id", 8}, {"nickname", "青柳"}, {"avatar", ""}};
      post["user_id"] = 8;
      post["categories"] = Json::parse(R"([{"id": 1, "name": "游戏"}, {"id": 11, "name": "角色扮演"}])");
      post["created_at"] = "2024-05-01T10:00:00+08:00";
      post["view_count"] = 1287;
      post["is_locked"] = false;
      return post;
    };
    Json lottery = Json::parse(R"({"name": "夏日周边抽奖", "description": "<p>送出三份周边</p>", "point": 20,
      "participant_count": 36, "start_at": "2024-05-01 10:00:00", "end_at": "2099-12-31 23:59:59",
      "prizes": [{"name": "亚克力立牌", "count": 1}, {"name": "明信片套装", "count": "2"}]})");
    lottery["id"] = 2;
    reading->lotteries[2].info = lottery;
    fixture->site->onPrefix("GET", "/uploads/article/", [](const RecordedRequest&) {
      FakeReply reply;
      reply.body = gradientPng(960, 540, QColor(0x8A6ADB), QColor(0xE797B7));
      return reply.header("Content-Type", "image/png");
    });
    fixture->site->onPrefix("GET", "/images/stickers/", [](const RecordedRequest&) {
      FakeReply reply;
      reply.body = gradientPng(64, 64, QColor(0xFFC83D), QColor(0xF2784B));
      return reply.header("Content-Type", "image/png");
    });
    // Plain QML images (the video's poster) take the default TLS settings.
    QSslConfiguration::setDefaultConfiguration(TestCa::instance().clientConfiguration());
    state = fixture->startedState();
    fixture->signIn(*state, "mia");
    AppRoot::setState(state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    state.reset();
    reading.reset();
    fixture.reset();
    Theme::instance()->setDark(false);
  }

  void articles_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    // A long text of about 160 KB (the 1.3 MB one is the benchmark's).
    QTest::newRow("long text, wide") << 3 << QSize(1280, 820);
    QTest::newRow("long text, narrow") << 3 << QSize(680, 800);
    QTest::newRow("videos") << 1 << QSize(1280, 820);
    QTest::newRow("videos, narrow") << 1 << QSize(680, 800);
    QTest::newRow("downloads and a lottery") << 2 << QSize(1280, 820);
    QTest::newRow("downloads and a lottery, narrow") << 2 << QSize(680, 800);
  }
  void articles() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, size);
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->open(DeskRoute("article", "作品详情", {}, {}, id));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "article.content"), 30000);
    QVERIFY(smoke.settle());
    QCOMPARE(find(smoke, "article.title")->property("text").toString(),
             QStringLiteral("夏日港口：一段安静的旅程（完整汉化版）"));
    QCOMPARE(find(smoke, "article.author")->property("text").toString(), QStringLiteral("青柳"));
    if (id == 2) {
      QTRY_VERIFY(find(smoke, "articleLottery"));
      QVERIFY(find(smoke, "article.resource"));
    }
    QTRY_COMPARE(state->history().size(), size_t(1));
    if (id == 1) {
      // The software scene graph draws the video card: its cover, play button and caption.
      QQuickItem* cover = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((cover = find(smoke, "video.cover")), 30000);
      // The article's body brings it into the window.
      QQuickItem* body = find(smoke, "article.body");
      const double top =
          cover->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      body->setProperty("contentY", top - 100);
      QVERIFY(smoke.settle());
      QTRY_VERIFY(ui_shell::drawn(smoke, cover));
      QTRY_VERIFY(ui_shell::drawn(smoke, find(smoke, "videoNote")));
      QQuickItem* play = find(smoke, "playButton");
      QTRY_VERIFY(!play->isVisible() || ui_shell::drawn(smoke, play));
      body->setProperty("contentY", 0);
      QVERIFY(smoke.settle());
    }
    if (id == 3) selectByDragging(smoke);
    if (QTest::currentTestFailed()) return;
    shoot(smoke, *state, QStringLiteral("article-%1").arg(id));
    // Pictures and stickers still on their way when the view goes would outlive their engine.
    QTest::qWait(300);

    // The favourite button of the page.
    QQuickItem* favorite = find(smoke, "article.favorite");
    QVERIFY(favorite);
    QCOMPARE(favorite->property("text").toString(), QStringLiteral("收藏作品"));
    const QPointF centre = favorite->mapToScene(QPointF(favorite->width() / 2, favorite->height() / 2));
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(favorite->property("text").toString(), QStringLiteral("已收藏"), 15000);
    QVERIFY(reading->favorite(7, id));
    QVERIFY(smoke.settle());
  }

  // A link to a site article in the body opens that article in the client.
  void siteArticleLinksOpenInTheClient() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->open(DeskRoute("article", "作品详情", {}, {}, kLinks));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "article.content"), 30000);
    QQuickItem* link = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((link = textShowing(find(smoke, "article.content"), "下一篇")), 30000);
    QVERIFY(smoke.settle());
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier,
                      link->mapToScene(QPointF(12, link->height() / 2)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(shell->route().kind(), QStringLiteral("article"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shell->route().id(), qint64(61), 10000);
  }

  // A QR code in the body that holds a site article's address: recognised from the picture's
  // menu, its "打开链接" opens that article in the client.
  void qrCodeOpensTheArticleInTheClient() {
    QTemporaryDir dir;
    const QString file = dir.filePath("next.png");
    QCOMPARE(QProcess::execute("qrencode", {"-s", "6", "-o", file, fixture->site->origin() + "/archives/61"}),
             0);
    QFile png(file);
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray code = png.readAll();
    fixture->site->on("GET", "/uploads/qr/next.png", [code](const RecordedRequest&) {
      FakeReply reply;
      reply.body = code;
      return reply.header("Content-Type", "image/png");
    });
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1280, 820));
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->open(DeskRoute("article", "作品详情", {}, {}, kQr));
    QQuickItem* picture = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((picture = ui_shell::search<QQuickItem>(smoke.root(), "rich.image", true)) &&
                                 picture->property("status").toInt() == CachedImage::Ready,
                             30000);
    QVERIFY(smoke.settle());
    const auto centre = [](QQuickItem* item) {
      return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QTest::mouseClick(smoke.window(), Qt::RightButton, Qt::NoModifier, centre(picture));
    QQuickItem* recognize = nullptr;
    QTRY_VERIFY((recognize = ui_shell::search<QQuickItem>(smoke.root(), "qr.recognize", true)));
    QTest::qWait(260);  // the menu fades in before it takes clicks
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre(recognize));
    QQuickItem* open = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((open = ui_shell::search<QQuickItem>(smoke.root(), "qr.open", true)), 30000);
    QTest::qWait(260);
    QVERIFY(smoke.settle());
    smoke.screenshot("article-qr-result");
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre(open));
    QTRY_COMPARE_WITH_TIMEOUT(shell->route().id(), qint64(61), 10000);
    QCOMPARE(shell->route().kind(), QStringLiteral("article"));
    QTest::qWait(300);  // pictures on their way when the view goes would outlive their engine
  }

  // A keyboard-only reader reaches the comments: Page Down, Space and Shift+Space, the arrows,
  // End and Home scroll the article; its scroll bar is there to see and to drag.
  void keysAndScrollBar() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1280, 820));
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke.root(), QString()), 30000);
    DesktopShellState* shell = search<DesktopShellState>(smoke.root(), QString());
    shell->open(DeskRoute("article", "作品详情", {}, {}, 3));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "article.content"), 30000);
    QQuickItem* bar = nullptr;
    QTRY_VERIFY(
        (bar = ui_shell::search<QQuickItem>(smoke.root(), QStringLiteral("pageBody.scrollBar"), true)));
    QQuickItem* body = bar->parentItem();
    QTRY_VERIFY_WITH_TIMEOUT(body->property("contentHeight").toDouble() > body->height() * 5, 30000);
    QVERIFY(smoke.settle());
    const auto y = [&] { return body->property("contentY").toDouble(); };
    QVERIFY(bar->width() >= 7);
    QVERIFY(ui_shell::drawn(smoke, bar));

    QTest::keyClick(smoke.window(), Qt::Key_PageDown);
    QTRY_VERIFY(y() > body->height() / 2);
    const double paged = y();
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_VERIFY(y() > paged + body->height() / 2);
    QTest::keyClick(smoke.window(), Qt::Key_Space, Qt::ShiftModifier);
    QTRY_COMPARE(y(), paged);
    QTest::keyClick(smoke.window(), Qt::Key_Down);
    QTRY_VERIFY(y() > paged);
    QTest::keyClick(smoke.window(), Qt::Key_Up);
    QTRY_COMPARE(y(), paged);
    QTest::keyClick(smoke.window(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(y(), body->property("contentHeight").toDouble() - body->height());
    QTest::keyClick(smoke.window(), Qt::Key_Home);
    QTRY_COMPARE(y(), 0.0);

    // The thumb, dragged half the bar down, takes the article about half way.
    QQuickItem* thumb = ui_shell::search<QQuickItem>(bar, QStringLiteral("scrollThumb"), true);
    QVERIFY(thumb);
    QVERIFY(thumb->height() >= 36);
    const QPoint from = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2)).toPoint();
    const QPoint to = from + QPoint(0, int(bar->height() / 2));
    QTest::mousePress(smoke.window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(smoke.window(), from + (to - from) * step / 10);
    QTest::mouseRelease(smoke.window(), Qt::LeftButton, Qt::NoModifier, to);
    const double range = body->property("contentHeight").toDouble() - body->height();
    QTRY_VERIFY(y() > range * 0.35 && y() < range * 0.65);
    QTest::qWait(300);  // pictures on their way when the view goes would outlive their engine
  }
};

QTEST_MAIN(ArticleSmokeTest)
#include "tst_article_smoke.moc"
