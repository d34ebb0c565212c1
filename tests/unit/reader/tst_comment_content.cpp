// Comment text to display HTML: stickers of the five groups, bare picture addresses, line breaks,
// site-relative picture sources, and what stays text.
#include <QtTest>

#include "core/config/deployment.h"
#include "core/reader/comment_content.h"

namespace {
// initTestCase installs this origin as the current site's, and the expected markup is built from
// the same constant, so the rows hold only once the deployment has been set.
const QString origin = QStringLiteral("https://site.example");
// The number is an int, so it prints without leading zeros while alt keeps the spelling of the
// comment: sticker("qq", 7, "gif", "[qq:007]") ends in qq/7.gif. The chained arg calls fill the
// lowest markers still left, so their order must follow %1 to %5.
QString sticker(const QString& key, int n, const QString& ext, const QString& alt) {
  return QStringLiteral(
             "<img src=\"%1/images/stickers/%2/%3.%4\" class=\"lyrano-site-sticker\" alt=\"%5\" "
             "width=\"32\" height=\"32\">")
      .arg(origin, key)
      .arg(n)
      .arg(ext, alt);
}
}  // namespace

class CommentContentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // Starting from the defaults changes nothing but the origin. setCurrent replaces shared state,
    // which every later test of this process then reads.
    Deployment site = deployment::defaults();
    site.siteOrigin = origin;
    deployment::setCurrent(site);
  }

  void groups() {
    const auto& groups = comment_content::siteStickerGroups();
    QStringList keys;
    // Each group becomes one string such as "qq:92.gif", so a single comparison covers order, size
    // and extension.
    for (const auto& group : groups)
      keys << group.key + ":" + QString::number(group.count) + "." + group.extension;
    QCOMPARE(keys, (QStringList{"harbek_1:9.png", "new_paopao:66.png", "paopao:33.png", "qq:92.gif",
                                "aru:122.png"}));
    // The indexes rest on the order just compared. QCOMPARE leaves the function on failure, so a
    // shorter list never gets this far.
    QCOMPARE(groups[3].url(7), origin + "/images/stickers/qq/7.gif");
    QCOMPARE(groups[2].token(12), QStringLiteral("[paopao:12]"));
  }

  void render_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("sticker between characters") << "好[paopao:12]看"
                                                << "好" + sticker("paopao", 12, "png", "[paopao:12]") + "看";
    // The group has 33 stickers numbered from 1, so 34 is one past the end and 0 one before the
    // start.
    QTest::newRow("out of range and zero stay text") << "[paopao:34][paopao:0]"
                                                     << "[paopao:34][paopao:0]";
    QTest::newRow("key in capitals stays text") << "[PAOPAO:1]"
                                                << "[PAOPAO:1]";
    QTest::newRow("leading zeros dropped, alt as written")
        << "[qq:007]" << sticker("qq", 7, "gif", "[qq:007]");
    // The full-width stop is not part of the address and returns as text after the picture.
    QTest::newRow("picture before full stop")
        << "看https://img.example/a/b.png。"
        << "看<img src=\"https://img.example/a/b.png\" alt=\"评论图片\">。";
    // The extension is matched in either case and ahead of the query, and the query stays in the
    // source.
    QTest::newRow("upper-case extension with query")
        << "https://img.example/a.PNG?x=1"
        << "<img src=\"https://img.example/a.PNG?x=1\" alt=\"评论图片\">";
    QTest::newRow("no picture extension: no link") << "https://img.example/page"
                                                   << "https://img.example/page";
    // Unlike the extension, the scheme must be in lower case.
    QTest::newRow("scheme in capitals stays text") << "HTTPS://img.example/a.png"
                                                   << "HTTPS://img.example/a.png";
    // Both characters are taken off the end of the address, and both come back as text in their
    // order.
    QTest::newRow("trailing ascii punctuation cut")
        << "https://img.example/a.jpg)!"
        << "<img src=\"https://img.example/a.jpg\" alt=\"评论图片\">)!";
    QTest::newRow("picture then sticker")
        << "https://img.example/a.gif[aru:3]"
        << "<img src=\"https://img.example/a.gif\" alt=\"评论图片\">" + sticker("aru", 3, "png", "[aru:3]");
    QTest::newRow("full-width comma ends the address")
        << "https://img.example/a.webp，好"
        << "<img src=\"https://img.example/a.webp\" alt=\"评论图片\">，好";
    QTest::newRow("line feed") << "a\nb"
                               << "a<br>b";
    // The pair counts as one break, not two.
    QTest::newRow("carriage return and line feed") << "a\r\nb"
                                                   << "a<br>b";
    QTest::newRow("inside a link, code or pre: untouched")
        << "<a href=\"/x\">[qq:1]</a><code>[qq:1]</code><pre>https://i.example/a.png</pre>"
        << "<a href=\"/x\">[qq:1]</a><code>[qq:1]</code><pre>https://i.example/a.png</pre>";
    QTest::newRow("root-relative picture from the site") << "<img src=\"/up/a.png\">"
                                                         << "<img src=\"" + origin + "/up/a.png\">";
    QTest::newRow("absolute picture unchanged") << "<img src=\"https://cdn.example/a.png\">"
                                                << "<img src=\"https://cdn.example/a.png\">";
    // The .png ending does not help here: a name before the @ keeps the whole address as text.
    QTest::newRow("user information refused") << "https://u@img.example/a.png"
                                              << "https://u@img.example/a.png";
  }

  void render() {
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(comment_content::renderCommentContent(text), html);
  }
};

QTEST_GUILESS_MAIN(CommentContentTest)
#include "tst_comment_content.moc"
