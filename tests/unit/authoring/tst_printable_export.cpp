// The printable page keeps only its allow-list: active content, unsafe addresses, unknown
// attributes and risky style values never reach the file (frames and videos are reduced to the
// reader's plain links); the title is escaped in both places.
#include <QtTest>

#include "core/authoring/printable_export.h"

// Feeds small bodies and titles to printablePost and compares the page text exactly, so a change
// in how the cleaned HTML is written out fails here as well. The table rows look only at the part
// that bodyOf cuts out, while pageFrame checks what stands around it. Nothing is written to disk
// or opened.
class PrintableExportTest : public QObject {
  Q_OBJECT

  static QString bodyOf(const QString& page) {
    // The 5 is the length of the closing h1 tag. The title is escaped, so the first match is the
    // frame's own heading, and searching for the body's end from the back keeps everything in
    // between.
    const qsizetype start = page.indexOf(QLatin1String("</h1>")) + 5;
    return page.mid(start, page.lastIndexOf(QLatin1String("</body>")) - start);
  }

 private Q_SLOTS:
  void cleanedBodies_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Script, form, object and svg go together with what they contain, so the form's "text" and
    // the frame's fallback "f" are lost too.
    QTest::newRow("active content")
        << "<p>a</p><script>alert(1)</script><iframe src=\"https://x.example/\">f</iframe>"
           "<form><input name=q>text</form><video src=\"https://v.example/a.mp4\"></video>"
           "<object data=\"x\"></object><svg><script>1</script></svg><!-- c -->"
        << "<p>a</p><div><a href=\"https://x.example/\">▶ 查看作品视频</a></div>"
           "<div><a href=\"https://v.example/a.mp4\">▶ 查看作品视频</a></div>";
    QTest::newRow("event attributes")
        << "<p onclick=\"alert(1)\" class=\"c\" id=\"i\" data-x=\"1\" title=\"t\">a</p>"
        << "<p title=\"t\">a</p>";
    // Only the address is dropped: the anchor and its text stay, and a relative link loses its
    // href like a script one.
    QTest::newRow("script link") << "<a href=\"javascript:alert(1)\">go</a><a href=\"/relative\">in</a>"
                                    "<a href=\"https://ok.example/\">ok</a>"
                                 << "<a>go</a><a>in</a><a href=\"https://ok.example/\">ok</a>";
    QTest::newRow("data picture")
        << "<img src=\"data:image/png;base64,AAAA\" alt=\"x\"><img src=\"https://u:p@i.example/a\">"
        << "<img alt=\"x\"><img>";
    // Declarations are judged one by one, so color survives beside the two dropped ones. When none
    // is left, the attribute stays, empty. The last span shows that an allowed property still
    // falls for its value.
    QTest::newRow("style")
        << "<span style=\"color: red; position: fixed; background: url(https://x/)\">a</span>"
           "<span style=\"font-family: a@b\">b</span><span style=\"color:\\72 ed\">c</span>"
        << "<span style=\"color: red\">a</span><span style=\"\">b</span><span style=\"\">c</span>";
    QTest::newRow("folding kept") << "<details open><summary>s</summary><p>x</p></details>"
                                  << "<details open=\"\"><summary>s</summary><p>x</p></details>";
  }
  void cleanedBodies() {
    QFETCH(QString, body);
    QTEST(bodyOf(editor_export::printablePost(QStringLiteral("t"), body)), "expected");
  }

  void pageFrame() {
    // The slash and both quotes are escaped besides the angle brackets and the ampersand.
    const QString page = editor_export::printablePost(QStringLiteral("a</title><b>&'\"/"), QString());
    const QString escaped = QStringLiteral("a&lt;&#47;title&gt;&lt;b&gt;&amp;&#39;&quot;&#47;");
    // The policy has to precede the title and body, since a meta policy does not govern what comes
    // before it.
    QVERIFY(page.startsWith(
        QLatin1String("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\">"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "img-src https: http:; style-src 'unsafe-inline'; base-uri 'none'; "
                      "form-action 'none'; frame-src 'none'\"><title>")));
    QVERIFY(page.contains(QStringLiteral("<title>") + escaped + QStringLiteral("</title>")));
    QVERIFY(page.contains(QStringLiteral("<h1>") + escaped + QStringLiteral("</h1>")));
    QVERIFY(page.endsWith(QLatin1String("</body></html>")));
    const QString empty = editor_export::printablePost(QString(), QStringLiteral("<p>x</p>"));
    QVERIFY(empty.contains(QLatin1String("<title></title>")));
    QVERIFY(empty.contains(QLatin1String("<h1></h1><p>x</p>")));
  }
};

QTEST_GUILESS_MAIN(PrintableExportTest)
#include "tst_printable_export.moc"
