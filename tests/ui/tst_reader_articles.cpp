// Three article-shaped bodies through the reader conversion and the renderer, in both themes:
// a long text with stickers and spoilers; videos of each host kind and a direct file; download
// cards with codes, a lottery and a QR picture made by qrencode.
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include "core/reader/reader_document.h"
#include "fake_server.h"
#include "look/theme.h"
#include "picture_site.h"
#include "ui_smoke_helper.h"

// Feeds three generated article bodies to ReaderDocument::parse and checks the result twice: as
// converted HTML and resource lists, then as drawn by RichContent inside a scrolling page. The
// bodies carry the address of a local picture server, started once in initTestCase and shared by
// the tests, so they can be built only after that has run. Each render row sets the theme, loads
// the converted body, waits for its blocks, scrolls through to gather the visible text and takes a
// screenshot.
void qml_register_types_Lyrano_App();

namespace {

// Eighty numbered sections, then a tail of awkward cases: a shortcode inside pre that has to stay
// literal, a placeholder-like word split by an empty b element, and a script that is never closed.
// The first arg fills both the heading's and the shortcodes' %1 with k, the second fills %2 with
// the server's address.
QString longText(const QString& origin) {
  QString html;
  for (int k = 0; k < 80; ++k) {
    html +=
        QStringLiteral(
            "<h2>第%1节</h2><p>傍晚的风从港口吹来<img class=\"emoji\" src=\"%2/images/stickers/qq/13.png\">，"
            "<span class=\"text-forbidden\">结局是她自己</span>。</p><p>&nbsp;</p>"
            "[spoiler]剧透段落 %1[/spoiler][collapse title=\"攻略 %1\"]<p>先去港口。</p>[/collapse]")
            .arg(k)
            .arg(origin);
  }
  return html +
         QStringLiteral(
             "<pre>[dlbox title=\"示例\"]</pre><p>LYRANO_PROTECTED_CODE<b></b>_0_END</p><script>alert(1)");
}

// Nine sources in all. Five shortcodes for video hosts, the direct file and the plain iframe make
// the seven video blocks that the tests count. Of the other two, the malformed address and the
// store page, just one becomes an external block.
QString videos(const QString& origin) {
  return QStringLiteral(
             "<p>视频：</p>[iframe]https://www.youtube.com/watch?v=a1[/iframe][iframe]https://youtu.be/a1[/"
             "iframe]"
             "[iframe]https://www.bilibili.com/video/BV1xx[/iframe][iframe]https://chobit.cc/abc/def[/iframe]"
             "[iframe]https://www.chobit.cc/abc[/iframe]<video src=\"%1/media/clip.mp4\" "
             "title=\"直链视频\"></video>"
             "<iframe src=\"https://embed.example/v/1\"></iframe><video src=\"https://[bad/a.mp4\"></video>"
             "[iframe]https://store.example/works/1[/iframe]")
      .arg(origin);
}

// The first card has three links, of which two are expected to survive; the second has neither
// links nor details but still counts as a resource.
QString downloads(const QString& origin) {
  return QStringLiteral(
             "<p>下载：</p>[dlbox title=\"本体\" info=\"提取码 ms42\" time=\"2024-05-01\" from=\"官网\" "
             "link1=\"网盘|https://pan.example/s/1\" link2=\"磁力|magnet:?xt=urn:btih:42\" "
             "link3=\"坏|javascript:x\"][/dlbox]"
             "[dlbox title=\"补丁\"][/dlbox][lottery id=\"42\"][/lottery]"
             "<p><img src=\"%1/img/qr.png\" alt=\"二维码\" width=\"240\" height=\"240\"></p>")
      .arg(origin);
}

// The 64 added to contentHeight is the 32 above the content plus the same below, so the last block
// can scroll fully into view.
const QByteArray page =
    "import QtQuick\n"
    "import Lyrano.App\n"
    "Rectangle {\n"
    "    id: root\n"
    "    color: Theme.background\n"
    "    property string html\n"
    "    property string origin\n"
    "    Flickable {\n"
    "        objectName: \"flick\"\n"
    "        anchors.fill: parent\n"
    "        contentHeight: content.height + 64\n"
    "    RichContent {\n"
    "        id: content\n"
    "        objectName: \"content\"\n"
    "        x: 32; y: 32; width: 720\n"
    "        html: root.html\n"
    "        sourceUrl: root.origin + \"/archives/42\"\n"
    "        autoPreview: false\n"
    "        maxWidth: 760\n"
    "        maxImageHeight: 520\n"
    "    }\n"
    "    }\n"
    "}\n";

// Parents come before their children, and invisible items are included; callers that care about
// visibility filter for themselves.
void collect(QQuickItem* from, QList<QQuickItem*>& out) {
  if (!from) return;
  out.append(from);
  for (QQuickItem* child : from->childItems()) collect(child, out);
}
int countNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> all;
  collect(root, all);
  return int(
      std::count_if(all.begin(), all.end(), [&](QQuickItem* item) { return item->objectName() == name; }));
}
// The first match in collect's order, or null when nothing has that name, so callers check the
// result.
QQuickItem* named(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> all;
  collect(root, all);
  for (QQuickItem* item : all)
    if (item->objectName() == name) return item;
  return nullptr;
}
// An item scrolled out of the window still counts as visible here, as long as it has been built.
QString shownText(QQuickItem* root) {
  QList<QQuickItem*> all;
  collect(root, all);
  QStringList texts;
  for (QQuickItem* item : all)
    if (item->isVisible() && item->inherits("QQuickText")) texts << item->property("text").toString();
  return texts.join(u'\n');
}
// How many of the content's blocks are of `kind`.
int blocksOf(QQuickItem* content, const QString& kind) {
  // Read from the content's block list rather than from its items, so blocks not yet built are
  // counted too.
  const QVariantList blocks = content->property("blocks").toList();
  return int(std::count_if(blocks.begin(), blocks.end(),
                           [&](const QVariant& b) { return b.toMap().value("kind").toString() == kind; }));
}
// The content builds only the blocks near the window: scroll from the top to the end a window at a
// time, gathering every text shown on the way.
QString readThrough(UiSmoke& smoke, QQuickItem* flick) {
  QStringList seen;
  // Blocks settle to their real heights as they are built, so the end is read again every step.
  for (;;) {
    // Gathered before the end is tested, so the last position is read as well, and content shorter
    // than the window is read once.
    seen << shownText(flick);
    const qreal at = flick->property("contentY").toReal();
    const qreal end = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
    if (at >= end) break;
    // Steps of 0.8 of the height overlap, so neighbouring windows share text and a text may appear
    // twice in the result: good for contains, not for counting. With a height of 1400 and content
    // of 3000 the stops are 0, 1120 and 1600; the clamp to the end is what lets the loop finish.
    flick->setProperty("contentY", std::min(at + flick->height() * 0.8, end));
    smoke.settle();
  }
  // Back to the top, so that the screenshot taken later shows the article's beginning.
  flick->setProperty("contentY", 0);
  smoke.settle();
  return seen.join(u'\n');
}

}  // namespace

class ReaderArticlesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeServer> server;
  QTemporaryDir dir;

 private Q_SLOTS:
  void initTestCase() {
    qml_register_types_Lyrano_App();
    server = test::startPictureSite();
    test::servePng(*server, "/images/stickers/qq/13.png",
                   gradientPng(64, 64, QColor(0xFFC83D), QColor(0xF2784B)));
    const QString qr = dir.filePath("qr.png");
    // The code holds the server's address, known only at run time, so the picture is made here.
    // Without a working qrencode the result is not 0, and a failed initTestCase keeps the other
    // tests from running.
    QCOMPARE(QProcess::execute("qrencode", {"-s", "6", "-o", qr, server->origin() + "/archives/7"}), 0);
    QFile file(qr);
    QVERIFY(file.open(QIODevice::ReadOnly));
    test::servePng(*server, "/img/qr.png", file.readAll());
  }

  void conversion() {
    const QString origin = server->origin();
    const ReaderDocument text = ReaderDocument::parse(longText(origin));
    QCOMPARE(text.html().count("<details><summary>攻略 "), 80);
    QVERIFY(!text.html().contains("[spoiler]"));
    QVERIFY(!text.html().contains("<p>&nbsp;</p>"));
    QCOMPARE(text.html().count("<pre>[dlbox title=\"示例\"]</pre>"), 1);
    // The only dlbox in this body is the one quoted in pre, so an empty list shows it was not
    // taken for a download card.
    QVERIFY(text.resources().isEmpty());

    const ReaderDocument video = ReaderDocument::parse(videos(origin));
    QCOMPARE(video.html().count("class=\"lyrano-video\""), 7);  // five hosts, the file, the embed
    QCOMPARE(video.html().count("class=\"lyrano-external\""), 1);

    const ReaderDocument files = ReaderDocument::parse(downloads(origin));
    QCOMPARE(files.resources().size(), 2);
    QCOMPARE(files.resources()[0].links.size(), 2);
    // The order is fixed by the conversion: time, source, information, although the shortcode
    // gives info first.
    QCOMPARE(files.resources()[0].details(),
             QStringLiteral("上传时间：2024-05-01\n文件来源：官网\n文件信息：提取码 ms42"));
    QVERIFY(files.html().contains("<div class=\"lyrano-lottery\" data-id=\"42\">抽奖活动</div>"));
  }

  void renders_data() {
    QTest::addColumn<int>("article");
    QTest::addColumn<bool>("dark");
    // Six rows, each article in light and then dark.
    for (int article = 0; article < 3; ++article) {
      QTest::addRow("article %d light", article) << article << false;
      QTest::addRow("article %d dark", article) << article << true;
    }
  }
  void renders() {
    QFETCH(int, article);
    QFETCH(bool, dark);
    // The theme is shared by the whole process, so every row sets its own before the page is
    // loaded.
    Theme::instance()->setDark(dark);
    const QString origin = server->origin();
    const QString body = article == 0 ? longText(origin) : article == 1 ? videos(origin) : downloads(origin);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(800, 1400));
    QVERIFY(smoke.loadInline(page, {{"html", ReaderDocument::parse(body).html()}, {"origin", origin}}));
    QQuickItem* root = smoke.window()->contentItem();
    QQuickItem* flick = named(root, "flick");
    QQuickItem* content = named(root, "content");
    QVERIFY(flick && content);
    // The content is parsed off the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(!content->property("loading").toBool() && blocksOf(content, "paragraph") > 0,
                             30000);
    QVERIFY(smoke.settle());
    const QString shown = readThrough(smoke, flick);
    QVERIFY(!shown.contains("alert"));
    if (article == 0) {
      QVERIFY(shown.contains("傍晚的风从港口吹来"));
      QVERIFY(shown.contains("LYRANO_PROTECTED_CODE_0_END"));
      // All 80 sections are in the block list, while the next check asks only for some built
      // items, since those far from the window may not exist.
      QCOMPARE(blocksOf(content, "details"), 80);
      QVERIFY(countNamed(root, "rich.details") > 0);
    } else if (article == 1) {
      QCOMPARE(blocksOf(content, "video"), 7);
      QVERIFY(shown.contains("正文内播放 · 默认静音，可在播放器开启声音"));
      QVERIFY(shown.contains("直链视频"));
      QVERIFY(shown.contains("在系统浏览器打开"));
    } else {
      QCOMPARE(countNamed(root, "articleLottery"), 1);
      QCOMPARE(countNamed(root, "rich.box.download"), 0);  // the default form numbers the cards
      QVERIFY(shown.contains("◇ 资源 2"));
    }
    // Sticker pictures still on their way when the view goes would outlive their engine.
    if (article == 0) QTRY_VERIFY(!server->requestsTo("/images/stickers/qq/13.png").isEmpty());
    // A recorded request only shows that the server was asked; the pause gives the reply time to
    // arrive.
    QTest::qWait(200);
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("reader-article-%1-%2").arg(article).arg(dark ? "dark" : "light"));
    Theme::instance()->setDark(false);
  }
};

QTEST_MAIN(ReaderArticlesTest)
#include "tst_reader_articles.moc"
