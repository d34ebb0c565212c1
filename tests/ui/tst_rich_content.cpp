// The rich content renderer over article-shaped HTML: loads without a QML warning in both themes,
// dropped elements leave nothing on screen, pictures and stickers arrive with the site's headers,
// links and spoilers answer taps. Screenshots for people looking at it.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSslConfiguration>
#include <QtTest>

#include "core/config/deployment.h"
#include "fake_server.h"
#include "look/theme.h"
#include "picture_site.h"
#include "test_ca.h"
#include "ui/shared_actions.h"
#include "ui_smoke_helper.h"

void qml_register_types_Lyrano_App();

namespace {

QString fixture(const QString& name) {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tests/unit/ui/fixtures/" + name);
  if (!file.open(QIODevice::ReadOnly)) qFatal("fixture missing");
  return QString::fromUtf8(file.readAll());
}

// Two columns as a reading page would hold them: the real-world fixture and the article fixture.
const QByteArray page =
    "import QtQuick\n"
    "import Lyrano.App\n"
    "\n"
    "Rectangle {\n"
    "    id: root\n"
    "    color: Theme.background\n"
    "    property string worldHtml\n"
    "    property string articleHtml\n"
    "    property int article: 0\n"
    "    property var links: []\n"
    "    SnackBarHost { objectName: \"messageHost\" }\n"
    "    Row {\n"
    "        x: 32; y: 32; spacing: 32\n"
    "        Surface {\n"
    "            width: 600\n"
    "            RichContent {\n"
    "                objectName: \"world\"\n"
    "                width: 552\n"
    "                html: root.worldHtml\n"
    "                sourceUrl: \"https://harbek.example/archives/9\"\n"
    "                maxImageHeight: 520\n"
    "                autoPreview: false\n"
    "                openArticle: function(id) { root.article = id }\n"
    "                onLinkActivated: function(link) { root.links = root.links.concat([link]) }\n"
    "            }\n"
    "        }\n"
    "        Surface {\n"
    "            width: 600\n"
    "            RichContent {\n"
    "                objectName: \"article\"\n"
    "                width: 552\n"
    "                html: root.articleHtml\n"
    "                fontSize: 15\n"
    "                maxWidth: 480\n"
    "                maxImageHeight: 300\n"
    "                autoPreview: false\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "}\n";

void collect(QQuickItem* from, QList<QQuickItem*>& out) {
  if (!from) return;
  out.append(from);
  const auto children = from->childItems();
  for (QQuickItem* child : children) collect(child, out);
}
QList<QQuickItem*> items(QQuickItem* from) {
  QList<QQuickItem*> out;
  collect(from, out);
  return out;
}
QList<QQuickItem*> named(QQuickItem* from, const QString& name) {
  QList<QQuickItem*> out;
  for (QQuickItem* item : items(from))
    if (item->objectName() == name) out.append(item);
  return out;
}
// Everything written on screen by visible text items.
QString shownText(QQuickItem* from) {
  QStringList texts;
  for (QQuickItem* item : items(from)) {
    if (!item->isVisible() || !item->inherits("QQuickText")) continue;
    texts << item->property("text").toString();
  }
  return texts.join(u'\n');
}
QQuickItem* textWith(QQuickItem* from, const QString& needle) {
  for (QQuickItem* item : items(from))
    if (item->inherits("QQuickText") && item->property("text").toString().contains(needle)) return item;
  return nullptr;
}

}  // namespace

class RichContentSmokeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeServer> server;
  QStringList systemOpened;

  QVariantMap properties() const {
    return {{"worldHtml", fixture("rich_world.html").replace("{origin}", server->origin())},
            {"articleHtml", fixture("article.html")}};
  }

  // Waits until every renderer has its blocks and every picture has arrived or failed.
  static bool picturesSettled(QQuickItem* root) {
    for (QQuickItem* item : items(root)) {
      if (item->inherits("RichBlockColumn") && item->property("loading").toBool()) return false;
      if (!item->inherits("CachedImage") || !item->isVisible()) continue;
      if (item->objectName() == QLatin1String("video.poster"))
        continue;  // a video's own, on a host that never answers
      const int status = item->property("status").toInt();
      if (status == 0 || status == 1) return false;  // Null, Loading
    }
    return true;
  }

 private Q_SLOTS:
  void initTestCase() {
    qml_register_types_Lyrano_App();
    server = test::startPictureSite();
    auto serve = [this](const char* path, QByteArray png) {
      test::servePng(*server, QString::fromLatin1(path), std::move(png));
    };
    serve("/images/stickers/qq/13.png", gradientPng(64, 64, QColor(0xFFC83D), QColor(0xF2784B)));
    serve("/images/stickers/tieba/2.png", gradientPng(64, 64, QColor(0x5AC8FA), QColor(0x8A6ADB)));
    serve("/img/wide.png", gradientPng(3000, 200, QColor(0x2E9F78), QColor(0x477BD2)));
    serve("/img/tall.png", gradientPng(40, 900, QColor(0xE65C83), QColor(0xBD8A20)));
    serve("/img/dot.png", gradientPng(1, 1, QColor(0x322C48), QColor(0x322C48)));
    serve("/img/photo.png", gradientPng(800, 533, QColor(0x8A6ADB), QColor(0xE797B7)));
    server->on("GET", "/img/missing.png", FakeReply::text("gone", 404));
    shared::setSystemOpener([this](const QString& address) {
      systemOpened << address;
      return true;
    });
  }
  void cleanupTestCase() { shared::setSystemOpener({}); }

  void renders_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void renders() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1296, 2900));
    QVERIFY(smoke.loadInline(page, properties()));
    QQuickItem* root = smoke.window()->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(root), 10000);
    QVERIFY(smoke.settle());

    // Dropped elements leave nothing; unusable and missing pictures say so.
    const QString shown = shownText(root);
    for (const char* gone : {"window.location", "旧插件", "登录", "password", "evil.example"})
      QVERIFY2(!shown.contains(QString::fromUtf8(gone)), gone);
    QVERIFY(shown.contains("[不支持的图片]"));
    QVERIFY(shown.contains("[图片暂时无法加载]"));
    // The reader's video and lottery blocks are the real views.
    QVERIFY(shown.contains("预告片"));
    QVERIFY(shown.contains("播放视频"));
    QCOMPARE(named(root, "articleLottery").size(), 2);  // 7 and 12; the ids below 1 give nothing
    QVERIFY(shown.contains("折叠内容"));

    // Stickers and pictures go out with the site's headers; the sticker is 32 by 32.
    const auto sticker = server->requestsTo("/images/stickers/qq/13.png");
    QVERIFY(!sticker.isEmpty());
    QCOMPARE(sticker.first().header("Referer"), (server->origin() + "/").toUtf8());
    QCOMPARE(sticker.first().header("User-Agent"), QByteArray("Mozilla/5.0 LyranoDesktop/0.7.1"));
    QVERIFY(!server->requestsTo("/img/wide.png").isEmpty());

    // Pictures keep within the column and their bounds.
    QQuickItem* world = named(root, "world").value(0);
    QVERIFY(world);
    for (QQuickItem* picture : named(world, "rich.image")) {
      QVERIFY(picture->width() <= 552.0);
      QVERIFY(picture->height() <= 520.0);
    }
    QQuickItem* article = named(root, "article").value(0);
    for (QQuickItem* picture : named(article, "rich.image")) QVERIFY(picture->width() <= 480.0);

    // Reveal the spoiler of the first column, and open the inner section, for the picture.
    QQuickItem* spoiler = named(world, "rich.spoiler").value(0);
    QVERIFY(spoiler);
    const double hiddenWidth = spoiler->width();
    spoiler->setProperty("revealed", true);
    QTRY_VERIFY(picturesSettled(root));
    QVERIFY(smoke.settle());
    QVERIFY(spoiler->width() != hiddenWidth);
    QTRY_VERIFY_WITH_TIMEOUT(textWith(spoiler, "幕后黑手"), 10000);
    QVERIFY(!textWith(world, "最里面的内容"));
    // Sections inside sections appear as their parent opens.
    const auto expandAll = [&] {
      for (QQuickItem* section : named(world, "rich.details")) section->setProperty("expanded", true);
      QCoreApplication::processEvents();
      return textWith(world, "最里面的内容") != nullptr;
    };
    QTRY_VERIFY(expandAll());
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(root), 10000);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "rich-content-dark" : "rich-content-light");
    Theme::instance()->setDark(false);
  }

  // The views of rare blocks are compiled only for a body that holds them: an article of text and
  // pictures loads neither the player, nor the lottery card, nor the text menu; a body with a video
  // and a lottery loads each once, and the first right click the menu.
  void rarePartsLoadWhenABodyHoldsThem() {
    LoadedFiles loaded;  // outlives the engine
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(680, 800));
    smoke.engine().addUrlInterceptor(&loaded);
    const QByteArray one =
        "import QtQuick\nimport Lyrano.App\nRectangle {\n    color: Theme.background\n"
        "    property string bodyHtml\n"
        "    RichContent { objectName: \"body\"; x: 40; y: 24; width: 600; selectable: true; html: "
        "parent.bodyHtml }\n}\n";
    const QString origin = server->origin();
    const QString plain = QStringLiteral(
                              "<p>山路上的雾</p><p><img src=\"%1/img/photo.png\"></p>"
                              "<p><img class=\"blur-img\" src=\"%1/img/wide.png\"></p><p>石桥</p>")
                              .arg(origin);
    QVERIFY(smoke.loadInline(one, {{"bodyHtml", plain}}));
    QQuickItem* root = smoke.window()->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(root), 10000);
    QVERIFY(smoke.settle());
    QVERIFY(loaded.count("RichContent.qml") == 1 && loaded.count("RichImage.qml") == 1);
    // The blurred picture is veiled under the software renderer: the blur's module is not loaded.
    for (const char* rare : {"RichVideo.qml", "InlineArticleVideo.qml", "RichLottery.qml",
                             "ArticleLottery.qml", "TextContextMenu.qml", "GaussianBlur.qml"})
      QVERIFY2(loaded.count(rare) == 0, rare);

    smoke.root()->setProperty(
        "bodyHtml",
        plain +
            "<div class=\"lyrano-video\" data-url=\"https://v.example/a.mp4\" data-title=\"预告片\"></div>"
            "<div class=\"lyrano-lottery\" data-id=\"7\"></div>"
            "<div class=\"lyrano-lottery\" data-id=\"12\"></div>");
    QTRY_COMPARE_WITH_TIMEOUT(named(root, "articleLottery").size(), 2, 10000);
    QTRY_VERIFY(textWith(root, "预告片"));
    QVERIFY(smoke.settle());
    for (const char* rare :
         {"RichVideo.qml", "InlineArticleVideo.qml", "RichLottery.qml", "ArticleLottery.qml"})
      QVERIFY2(loaded.count(rare) == 1, rare);
    QCOMPARE(loaded.count("TextContextMenu.qml"), 0);

    // A right click on the text opens the copy menu, made then.
    QQuickItem* text = nullptr;
    for (QQuickItem* item : items(root))
      if (item->inherits("QQuickTextEdit") && item->property("text").toString().contains("石桥")) text = item;
    QVERIFY(text);
    QTest::mouseClick(smoke.window(), Qt::RightButton, Qt::NoModifier,
                      text->mapToScene(QPointF(10, text->height() / 2)).toPoint());
    QTRY_VERIFY(named(root, "textContextMenu.1").value(0) &&
                named(root, "textContextMenu.1").value(0)->isVisible());
    QCOMPARE(loaded.count("TextContextMenu.qml"), 1);

    // Where shaders draw, a blurred picture's layer takes the style's effect, made on first use.
    QQmlComponent probe(&smoke.engine());
    probe.setData(
        "import QtQml\nimport Lyrano.App\nQtObject { property Component effect: RichStyle.blurEffect() }\n",
        QUrl(QStringLiteral("qrc:/tests/BlurProbe.qml")));
    std::unique_ptr<QObject> holder(probe.create());
    QVERIFY2(holder, qPrintable(probe.errorString()));
    auto* effect = qvariant_cast<QQmlComponent*>(holder->property("effect"));
    QVERIFY(effect);
    QVERIFY2(effect->isReady(), qPrintable(effect->errorString()));
    std::unique_ptr<QObject> blur(effect->create());
    QVERIFY(blur);
    QCOMPARE(blur->property("radius").toDouble(), 16.0);
    QCOMPARE(blur->property("deviation").toDouble(), 8.0);
    QCOMPARE(loaded.count("GaussianBlur.qml"), 1);
    QTest::qWait(200);  // the fade-in
    for (bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      QVERIFY(smoke.settle());
      smoke.screenshot(dark ? "rich-rare-parts-dark" : "rich-rare-parts-light");
    }
    Theme::instance()->setDark(false);
    QTest::keyClick(smoke.window(), Qt::Key_Escape);
    QVERIFY(smoke.settle());
  }

  // Sizes from outside reach Qt bounded: a body of two huge characters once took the process down
  // in Qt's glyph loading. Drawn, each line stays about as tall as its largest
  // allowed size.
  void hugeStylesAreDrawnBounded() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(800, 600));
    const QByteArray one =
        "import QtQuick\nimport Lyrano.App\nRectangle {\n    color: Theme.background\n"
        "    property string bodyHtml\n"
        "    RichContent { objectName: \"body\"; width: 600; html: parent.bodyHtml }\n}\n";
    const QString body =
        "<p><span style=\"font-size:999999px\">大</span></p>"
        "<p><span style=\"font-size:30000px\">字</span></p>";
    QVERIFY(smoke.loadInline(one, {{"bodyHtml", body}}));
    QQuickItem* root = smoke.window()->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(root), 10000);
    QVERIFY(smoke.settle());
    QQuickItem* text = textWith(root, "字");
    QVERIFY(text);
    QVERIFY2(text->height() < 400, qPrintable(QString::number(text->height())));
    QVERIFY(named(root, "body").value(0)->height() < 800);
  }

  // Links from every depth reach the one handler: site articles open inside the client,
  // javascript: is refused, other web links go to the system.
  void links() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1296, 2900));
    QVERIFY(smoke.loadInline(page, properties()));
    QQuickItem* root = smoke.window()->contentItem();
    QObject* view = smoke.root();
    QTRY_VERIFY(picturesSettled(root));
    systemOpened.clear();
    QQuickItem* run = textWith(root, "免费领取");
    QVERIFY(run);
    const QString article = server->origin() + "/archives/42";
    QMetaObject::invokeMethod(run, "linkActivated",
                              Q_ARG(QString, QStringLiteral("javascript:alert(document.cookie)")));
    QMetaObject::invokeMethod(run, "linkActivated", Q_ARG(QString, article));
    QTRY_COMPARE(view->property("article").toInt(), 42);
    // A link inside a download box, two renderers deep.
    QQuickItem* boxed = textWith(root, "提取码");
    QVERIFY(boxed);
    QMetaObject::invokeMethod(boxed, "linkActivated",
                              Q_ARG(QString, QStringLiteral("https://pan.example/s/abc")));
    QTRY_COMPARE(systemOpened, QStringList{"https://pan.example/s/abc"});
    const QStringList links = view->property("links").toStringList();
    QCOMPARE(links, (QStringList{"javascript:alert(document.cookie)", article, "https://pan.example/s/abc"}));
    QTRY_VERIFY(smoke.settle());
  }
};

QTEST_MAIN(RichContentSmokeTest)
#include "tst_rich_content.moc"
