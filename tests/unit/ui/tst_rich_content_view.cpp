// What the QML renderer binds to: box colours in both themes, picture geometry, rainbow text and
// the stand-ins for players, plus the model object rebuilding on new HTML.
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include "core/config/deployment.h"
#include "look/theme.h"
#include "ui/rich/rich_block_column.h"
#include "ui/rich/rich_content_view.h"
#include "ui/rich/sticker_images.h"

using rich_content::ImageBox;

class TestRichContentView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    Deployment site = deployment::defaults();
    site.siteOrigin = QStringLiteral("https://harbek.example");
    deployment::setCurrent(site);
  }

  // The boxes used to be a fixed pale #f1ebfc with the theme's text on it: near-white on pale in
  // the dark theme. Derived from the surface, both themes stay readable.
  void boxesReadableInBothThemes() {
    Theme& theme = *Theme::instance();
    for (const bool dark : {false, true}) {
      theme.setDark(dark);
      RichStyle style(nullptr);
      QVERIFY2(rich_content::contrast(style.boxText(), style.boxBackground()) >= 7.0,
               dark ? "dark" : "light");
      // The border stands out from the page and the box a little, never louder than the text.
      QVERIFY(rich_content::contrast(style.boxBorder(), theme.surface()) > 1.1);
      QVERIFY(rich_content::contrast(style.boxBorder(), style.boxBackground()) <
              rich_content::contrast(style.boxText(), style.boxBackground()));
    }
    theme.setDark(true);
    QVERIFY(rich_content::contrast(theme.onSurface(), QColor(0xf1ebfc)) < 1.3);  // the old fault
    theme.setDark(false);
    // The light box keeps its familiar look.
    RichStyle light(nullptr);
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
             std::abs(a.blue() - b.blue()) <= 6;
    };
    QVERIFY(near(light.boxBackground(), QColor(0xf1ebfc)));
    QVERIFY(near(light.boxBorder(), QColor(0xded4f0)));
  }

  void themeChangeNotifies() {
    RichStyle style(nullptr);
    QSignalSpy spy(&style, &RichStyle::changed);
    Theme::instance()->setDark(true);
    Theme::instance()->setDark(false);
    QCOMPARE(spy.size(), 2);
  }

  void imageSize_data() {
    QTest::addColumn<double>("maxWidth");
    QTest::addColumn<double>("maxHeight");  // 0: unbounded
    QTest::addColumn<double>("width");      // declared, -1: none
    QTest::addColumn<double>("height");
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("natural fits") << 600.0 << 0.0 << -1.0 << -1.0 << QSizeF(200, 100) << QSizeF(200, 100);
    QTest::newRow("too wide shrinks with its shape")
        << 600.0 << 0.0 << -1.0 << -1.0 << QSizeF(3000, 200) << QSizeF(600, 40);
    QTest::newRow("too tall for the bound")
        << 600.0 << 520.0 << -1.0 << -1.0 << QSizeF(40, 900) << QSizeF(23, 520);
    QTest::newRow("declared width, height follows")
        << 600.0 << 0.0 << 300.0 << -1.0 << QSizeF(640, 360) << QSizeF(300, 169);
    QTest::newRow("declared height, width follows")
        << 600.0 << 0.0 << -1.0 << 90.0 << QSizeF(640, 360) << QSizeF(160, 90);
    QTest::newRow("both declared win") << 600.0 << 0.0 << 1.0 << 1.0 << QSizeF(640, 360) << QSizeF(1, 1);
    QTest::newRow("declared height, too wide")
        << 600.0 << 0.0 << -1.0 << 500.0 << QSizeF(3000, 200) << QSizeF(600, 40);
    QTest::newRow("loading placeholder") << 600.0 << 0.0 << -1.0 << -1.0 << QSizeF() << QSizeF(360, 200);
    QTest::newRow("loading, narrow column") << 120.0 << 100.0 << -1.0 << -1.0 << QSizeF() << QSizeF(120, 100);
    QTest::newRow("loading keeps declared sides")
        << 600.0 << 0.0 << 300.0 << -1.0 << QSizeF() << QSizeF(300, 200);
  }
  void imageSize() {
    QFETCH(double, maxWidth);
    QFETCH(double, maxHeight);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSizeF, natural);
    QFETCH(QSizeF, expected);
    ImageBox box;
    box.maxWidth = maxWidth;
    box.maxHeight = maxHeight > 0 ? maxHeight : rich_content::kUnbounded;
    if (width > 0) box.width = width;
    if (height > 0) box.height = height;
    QCOMPARE(rich_content::imageSize(box, natural), expected);
  }

  // From the QML side: a percentage against the column, the bound given as a number or undefined.
  void imageGeometryFromBlock() {
    RichStyle style(nullptr);
    const QVariantMap block{{"kind", "image"}, {"widthSpec", "50%"}, {"heightSpec", ""}};
    QVariantMap size = style.imageGeometry(block, 600, QVariant(), QVariant(), QSizeF(800, 400));
    QCOMPARE(size["width"].toDouble(), 300.0);
    QCOMPARE(size["height"].toDouble(), 150.0);
    size = style.imageGeometry(block, 600, QVariant(480), QVariant(100), QSizeF(800, 400));
    QCOMPARE(size["width"].toDouble(), 200.0);  // 240 wide would be 120 high: the 100 bound wins
    QCOMPARE(size["height"].toDouble(), 100.0);
  }

  void rainbow() {
    const QString out = rich_content::rainbowHtml("彩 <b>虹</b>&lt;3");
    // First and last visible characters take the ends of the gradient; the space takes no span
    // of its own, markup and escapes stay.
    QVERIFY2(out.startsWith("<span style=\"color:#e65c83\">彩 </span><b><span"), qPrintable(out));
    QVERIFY2(out.endsWith("<span style=\"color:#a85ac4\">3</span>"), qPrintable(out));
    QVERIFY(out.contains("&lt;"));
    QCOMPARE(rich_content::rainbowHtml("<img src=https://x.example/a.png>"),
             "<img src=\"https://x.example/a.png\">");
    QCOMPARE(rich_content::rainbowHtml("单"), "<span style=\"color:#e65c83\">单</span>");
  }

  void placeholders() {
    rich_content::Block video;
    video.kind = rich_content::Block::Video;
    video.title = "预告片";
    video.url = "https://v.example/a.mp4";
    QCOMPARE(rich_content::placeholderTitle(video), "视频 · 预告片");
    QVERIFY(rich_content::placeholderText(video).contains("https://v.example/a.mp4"));
    rich_content::Block lottery;
    lottery.kind = rich_content::Block::Lottery;
    lottery.lotteryId = 12;
    QCOMPARE(rich_content::placeholderTitle(lottery), "抽奖 #12");
  }

  // The sticker's address and alt text survive the trip through the picture id, however the
  // engine decodes it; a bad colour or size falls back to the defaults.
  void stickerIds() {
    sticker_images::Request request;
    request.url = "https://harbek.example/images/stickers/qq/1.gif?a=1&b=/2";
    request.alt = "[表情/哭]";
    request.color = QColor(0xcbc3dc);
    request.fontSize = 15;
    const QString id = sticker_images::id(request);
    const auto back = sticker_images::parse(id);
    QCOMPARE(back.url, request.url);
    QCOMPARE(back.alt, request.alt);
    QCOMPARE(back.color, request.color);
    QCOMPARE(back.fontSize, 15);
    const auto partlyDecoded = sticker_images::parse("https%3A%2F%2Fx.example%2Fs.gif/%5B表情%5D/zz/999");
    QCOMPARE(partlyDecoded.alt, "[表情]");
    QCOMPARE(partlyDecoded.color, QColor(0x4A4458));
    QCOMPARE(partlyDecoded.fontSize, 64);
    QVERIFY(sticker_images::tag("https://x.example/s.gif", "\"><script>")
                .startsWith(
                    "<img src=\"image://rich-sticker/https%3A%2F%2Fx.example%2Fs.gif/%22%3E%3Cscript%3E/"));
    const QImage alt = sticker_images::altImage(request);
    QVERIFY(alt.width() > 20);
    QVERIFY(alt.height() >= 15);
  }

  void modelRebuilds() {
    RichContentModel model;
    model.setHtml("<p>a</p><video src=https://v.example/a.mp4></video>");
    // The parse runs on a worker: nothing is there until the event loop hands the blocks back.
    QVERIFY(model.loading());
    QVERIFY(model.blocks().isEmpty());
    model.setSourceUrl("https://harbek.example/archives/5");
    QTRY_VERIFY(!model.loading());
    QCOMPARE(model.blocks().size(), 2);
    QCOMPARE(model.blocks()[1].toMap()["sourcePage"].toString(), "https://harbek.example/archives/5");
    QSignalSpy spy(&model, &RichContentModel::changed);
    model.setHtml(model.html());
    QCOMPARE(spy.size(), 0);
    // Rainbow runs arrive coloured, so the view has nothing left to parse.
    model.setHtml("<span class=text-rainbow>彩</span>");
    QTRY_VERIFY(!model.loading());
    const QVariantMap run = model.blocks()[0].toMap()["runs"].toList()[0].toMap();
    QCOMPARE(run["kind"].toString(), "rainbow");
    QCOMPARE(run["html"].toString(), "<span style=\"color:#e65c83\">彩</span>");
  }

  // A page that takes the parser long leaves the event loop answering meanwhile, and a newer
  // page replaces it without the older blocks ever showing.
  void slowParseKeepsTheLoopFree() {
    RichContentModel model;
    QString deep;
    for (int i = 0; i < 20000; ++i) deep += "<li><section>";
    model.setHtml(deep);
    // The call comes back before the parse is done (it runs on a worker, however long it takes);
    // counting event-loop turns meanwhile would race a parse that a loaded machine finishes first.
    QVERIFY(model.loading());
    QVERIFY(model.blocks().isEmpty());
    model.setHtml("<p>后来的</p>");
    QVERIFY(model.loading());
    QTRY_VERIFY(!model.loading());
    QCOMPARE(model.blocks().size(), 1);
    QVERIFY(model.blocks()[0].toMap()["runs"].toList()[0].toMap()["html"].toString().contains("后来的"));
  }

  // A long body shows its head's blocks while the rest is built, and ends with exactly the blocks
  // of a build of the whole. The only pool thread is held by a gate once the head's build has
  // been handed to it, so the rest cannot finish before the test opens the gate.
  void longBodyShowsItsHeadFirst() {
    QString html;
    for (int i = 0; i < 3000; ++i) html += QStringLiteral("<p>第%1段 <b>山路</b>被薄雾笼罩。</p>").arg(i);
    html += "<img src=\"https://harbek.example/a.jpg\"><p>完</p>";
    rich_content::Rules rules = rich_content::Rules::standard();
    rules.stickerMarkup = &sticker_images::tag;
    rules.paragraphPerBlock = true;
    const QVariantList whole = rich_content::toVariant(rich_content::build(html, QString(), rules));

    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    const auto restore = qScopeGuard([&] {
      gate.release(100);
      pool->waitForDone();
      pool->setMaxThreadCount(threads);
    });
    RichContentModel model;
    QSignalSpy shown(&model, &RichContentModel::changed);
    model.setHtml(html);  // the head's build is queued
    pool->start([&gate] { gate.acquire(); });
    QTRY_COMPARE(shown.size(), 1);
    const QVariantList head = model.blocks();
    QVERIFY(model.loading());
    QVERIFY(head.size() >= 24);
    QVERIFY(head.size() < whole.size());
    QVERIFY(rich_content::startsWith(whole, head));

    gate.release();
    QTRY_VERIFY(!model.loading());
    QCOMPARE(shown.size(), 2);
    QCOMPARE(model.blocks(), whole);
    QCOMPARE(model.failure(), QString());
  }

  // Markup that multiplies its elements shows nothing before its refusal, however long it is.
  void multiplyingBodyShowsOnlyItsRefusal() {
    QString html = "<p>";
    for (int i = 0; i < 200; ++i) html += QStringLiteral("<b class=c%1>").arg(i);
    html += "</p>";
    for (int i = 0; i < 9000; ++i) html += "<p>x</p>";
    RichContentModel model;
    QSignalSpy shown(&model, &RichContentModel::changed);
    model.setHtml(html);
    QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 20000);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(model.blocks().size(), 1);
    QCOMPARE(model.blocks()[0].toMap()["runs"].toList()[0].toMap()["html"].toString(),
             QStringLiteral("网页结构过于复杂，无法解析"));
  }

  // A body the parser refuses (nested too deep) ends its loading and reads as the refusal where its
  // content would stand, escaped; a later body that parses replaces it.
  void refusedBodyShowsItsRefusal() {
    RichContentModel model;
    QString deep;
    for (int i = 0; i < 3000; ++i) deep += "<div>";
    model.setHtml(deep + "<b>x</b>");
    QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 20000);
    QCOMPARE(model.blocks().size(), 1);
    const QString shown = model.blocks()[0].toMap()["runs"].toList()[0].toMap()["html"].toString();
    QVERIFY2(shown.contains(QStringLiteral("无法解析")), qPrintable(shown));
    model.setHtml("<p>好</p>");
    QTRY_VERIFY(!model.loading());
    QCOMPARE(model.failure(), QString());
    QVERIFY(model.blocks()[0].toMap()["runs"].toList()[0].toMap()["html"].toString().contains("好"));
  }

  // Which blocks of a lazily built column stand in a band: blocks start at 0, 100, 150 and 400,
  // the column ends at 500.
  void blocksWithin_data() {
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("all") << -50.0 << 900.0 << 0 << 4;
    QTest::newRow("inside one") << 10.0 << 20.0 << 0 << 1;
    QTest::newRow("edge belongs below") << 100.0 << 120.0 << 1 << 2;
    QTest::newRow("two") << 120.0 << 200.0 << 1 << 3;
    QTest::newRow("end of last") << 450.0 << 500.0 << 3 << 4;
    QTest::newRow("past the end") << 600.0 << 900.0 << 4 << 4;
    QTest::newRow("above") << -300.0 << -10.0 << 0 << 0;
    QTest::newRow("empty band") << 200.0 << 200.0 << 0 << 0;
  }
  void blocksWithin() {
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(int, from);
    QFETCH(int, to);
    const auto [f, t] = lazy_column::rowsWithin({0, 100, 150, 400, 500}, top, bottom);
    QCOMPARE(t - f == 0 ? 0 : f, to - from == 0 ? 0 : from);
    QCOMPARE(t - f, to - from);
  }

  // Guesses grow with the text and shrink with the width; a narrow column or a large size never
  // gives less than a line.
  void estimates() {
    const auto paragraph = [](int characters) {
      return QVariantMap{
          {"kind", "paragraph"},
          {"runs", QVariantList{QVariantMap{{"kind", "html"},
                                            {"html", "<b>" + QString(characters, u'字') + "</b>"}}}}};
    };
    const auto height = [](const QVariantMap& block, double width) {
      return rich_content::estimatedHeight(block, rich_content::textExtent(block), width, 17);
    };
    QVERIFY(height(paragraph(400), 600) > height(paragraph(40), 600));
    QVERIFY(height(paragraph(400), 300) > height(paragraph(400), 600));
    QVERIFY(height(paragraph(1), 600) >= 17 * 1.85);
    QCOMPARE(rich_content::textExtent(paragraph(10)).ems, 10.0);  // tags are not text
    const QVariantMap closed{{"kind", "details"}, {"open", false}, {"html", QString(900, u'字')}};
    QVariantMap open = closed;
    open["open"] = true;
    QVERIFY(height(open, 600) > height(closed, 600));
  }

  // Pictures are decoded at the widest they are drawn, in device pixels, in steps of 160.
  void decodeWidth_data() {
    QTest::addColumn<double>("column");
    QTest::addColumn<QVariant>("maxWidth");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("decoded");
    QTest::newRow("column") << 600.0 << QVariant() << 1.0 << 640;
    QTest::newRow("bounded") << 900.0 << QVariant(480) << 1.0 << 480;
    QTest::newRow("retina") << 600.0 << QVariant() << 2.0 << 1280;
    QTest::newRow("no width yet") << 0.0 << QVariant() << 1.0 << 160;
  }
  void decodeWidth() {
    QFETCH(double, column);
    QFETCH(QVariant, maxWidth);
    QFETCH(double, ratio);
    QFETCH(int, decoded);
    RichStyle style(nullptr);
    QCOMPARE(style.decodeWidth(column, maxWidth, ratio), decoded);
  }
};

QTEST_MAIN(TestRichContentView)
#include "tst_rich_content_view.moc"
