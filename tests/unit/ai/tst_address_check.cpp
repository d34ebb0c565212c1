// Address classes, the public work-page rule, resolver answers, the AI endpoint rule and the pure
// video helpers.
#include <QtTest>

#include "base/failure.h"
#include "core/ai/address_check.h"
#include "core/ai/ai_transport.h"
#include "core/ai/video_resolution.h"
#include "core/config/deployment.h"
#include "core/reader/video_source.h"

namespace {
// JSON written with single quotes, so that test tables need no raw strings (moc cannot read them).
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Returns 0 when `run` finishes normally, so a test can compare one number for both outcomes.
// Exceptions other than ApiFailure pass through and fail the test. `message` is left untouched on
// success.
int failureCode(const std::function<void()>& run, QString* message = nullptr) {
  try {
    run();
  } catch (const ApiFailure& failure) {
    if (message) *message = failure.message();
    return failure.code();
  }
  return 0;
}
}  // namespace

// Qt Test runs a slot once per row of the matching _data slot and names the row on failure. The
// rows are the specification here; the slots only call the function and compare.
class AddressCheckTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the other slots. The site origin set here is the fallback Referer that
  // videoHeaders expects.
  void initTestCase() {
    Deployment d = deployment::defaults();
    d.siteOrigin = QStringLiteral("https://site.example.org");
    deployment::setCurrent(d);
  }

  void addressClasses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("isProxy");
    const struct {
      const char* a;
      bool pub;
      bool proxy;
    } rows[] = {
        {"93.184.216.34", true, false},
        {"8.8.8.8", true, false},
        {"0.1.2.3", false, false},
        {"10.0.0.1", false, false},
        {"127.0.0.1", false, false},
        {"169.254.1.1", false, false},
        {"172.16.0.1", false, false},
        {"172.31.255.255", false, false},
        {"172.32.0.1", true, false},
        {"192.168.1.1", false, false},
        {"100.64.0.1", false, false},
        {"100.128.0.1", true, false},
        {"198.18.0.5", false, true},
        {"198.19.255.1", false, true},
        {"198.20.0.1", true, false},
        {"224.0.0.1", false, false},
        {"255.255.255.255", false, false},
        // Ranges added to the table: protocol assignments and the documentation blocks.
        {"192.0.0.8", false, false},
        {"192.0.2.1", false, false},
        {"198.51.100.7", false, false},
        {"203.0.113.9", false, false},
        {"192.0.3.1", true, false},
        {"2606:4700::1111", true, false},
        {"2a00:1450::1", true, false},
        {"::1", false, false},
        {"::", false, false},
        {"fe80::1", false, false},
        {"fc00::1", false, false},
        {"fd12:3456::1", false, false},
        {"ff02::1", false, false},
        {"::ffff:10.0.0.1", false, false},
        {"::ffff:8.8.8.8", false, false},
        {"4000::1", false, false},
        // IPv6 ranges that embed IPv4 (6to4, Teredo) and documentation.
        {"2002:c0a8:101::1", false, false},
        {"2001:0:4136:e378::1", false, false},
        {"2001:db8::1", false, false},
        {"2001:4860::8888", true, false},
    };
    // The address doubles as the row name, so a failure shows which one was misjudged.
    for (const auto& row : rows) QTest::newRow(row.a) << QString::fromLatin1(row.a) << row.pub << row.proxy;
  }
  void addressClasses() {
    QFETCH(QString, address);
    QFETCH(bool, isPublic);
    QFETCH(bool, isProxy);
    const QHostAddress parsed(address);
    // Catches a mistyped table entry, which would otherwise be tested as a null address and could
    // pass as "not public".
    QVERIFY(!parsed.isNull());
    QCOMPARE(ai::publicAddress(parsed), isPublic);
    QCOMPARE(ai::proxyAddress(parsed), isProxy);
  }

  // An accepted link is compared with its normalised form, so these rows fix both the refusals and
  // the exact output text.
  void sourceUrl_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");  // empty: refused
    QTest::newRow("plain") << "https://www.example.com/work/1"
                           << "https://www.example.com/work/1";
    // Surrounding spaces and the fragment go, but the query stays because it can select the work.
    QTest::newRow("spaces, fragment") << "  https://www.example.com/a?x=1#top "
                                      << "https://www.example.com/a?x=1";
    // An explicit default port is allowed and stays in the result as written.
    QTest::newRow("port 443") << "https://www.example.com:443/a"
                              << "https://www.example.com:443/a";
    // Scheme and host are lowered; the path is not part of this row's case change.
    QTest::newRow("upper scheme") << "HTTPS://WWW.Example.com/a"
                                  << "https://www.example.com/a";
    // Any other port is refused, even over HTTPS.
    QTest::newRow("port 8443") << "https://www.example.com:8443/a"
                               << "";
    QTest::newRow("user info") << "https://me@www.example.com/a"
                               << "";
    QTest::newRow("user and password") << "https://me:pw@www.example.com/a"
                                       << "";
    QTest::newRow("http") << "http://www.example.com/a"
                          << "";
    // Literal addresses are refused even when they are public, so a host must be a name.
    QTest::newRow("ipv4 literal") << "https://93.184.216.34/a"
                                  << "";
    QTest::newRow("ipv6 literal") << "https://[2606:4700::1111]/a"
                                  << "";
    // A name without a dot can only mean something on a local network.
    QTest::newRow("single label") << "https://intranet/a"
                                  << "";
    QTest::newRow("local") << "https://printer.local/a"
                           << "";
    QTest::newRow("localhost") << "https://localhost/a"
                               << "";
    QTest::newRow("sub.localhost") << "https://a.localhost/a"
                                   << "";
    // A trailing dot names the same host in DNS, so the local-name rules have to see through it
    // here and in the next row.
    QTest::newRow("localhost with a trailing dot") << "https://localhost./a"
                                                   << "";
    QTest::newRow("local with a trailing dot") << "https://foo.local./a"
                                               << "";
    // The user name is empty here, so a check for a non-empty one wouldn't notice the @ sign.
    QTest::newRow("empty user part") << "https://@www.example.com/a"
                                     << "";
    // The dot by itself is no ground for refusal, and it is kept in the output.
    QTest::newRow("public name with a trailing dot") << "https://www.example.com./a"
                                                     << "https://www.example.com./a";
    // This row and the two after it cover special suffixes whose names still contain a dot and so
    // pass the single-label rule.
    QTest::newRow("internal") << "https://wiki.corp.internal/"
                              << "";
    QTest::newRow("invalid") << "https://x.invalid/"
                             << "";
    QTest::newRow("test") << "https://shop.test/"
                          << "";
    QTest::newRow("not an address") << "not a url"
                                    << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
  }
  // Every refusal must give code 400 with the same text, whatever the reason, so callers can't
  // tell the reasons apart.
  void sourceUrl() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString message;
    QString out;
    // `out` is assigned only if aiSourceUrl returns, so it stays empty after a refusal.
    const int code = failureCode([&] { out = ai::aiSourceUrl(input); }, &message);
    if (expected.isEmpty()) {
      QCOMPARE(code, 400);
      QCOMPARE(message, QStringLiteral("请使用公开HTTPS作品链接"));
    } else {
      QCOMPARE(code, 0);
      QCOMPARE(out, expected);
    }
  }

  // Rows are DNS-over-HTTPS answers in JSON form, checked against the question works.example.com.
  // Only a complete answer to that question whose address records are all public may confirm the
  // name.
  void dnsAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("confirms");
    // Wraps records in an otherwise valid reply, so such a row can fail only because of its
    // records. The name carries a trailing dot while the queried one doesn't, so these rows also
    // need the dot to be ignored. `answers` must already have double quotes.
    const auto q = [](const QByteArray& answers) {
      return j("{'Status':0,'TC':false,'Question':[{'name':'works.example.com.','type':1}],'Answer':") +
             answers + "}";
    };
    QTest::newRow("public A") << q(j("[{'type':1,'data':'93.184.216.34'}]")) << true;
    // Type 5 is a CNAME; alias records are passed over, and the address after it decides.
    QTest::newRow("alias then public")
        << q(j("[{'type':5,'data':'x.cdn.net.'},{'type':1,'data':'8.8.4.4'}]")) << true;
    // An address in the proxy range is not a public one, so it can't confirm the name.
    QTest::newRow("fake address") << q(j("[{'type':1,'data':'198.18.0.5'}]")) << false;
    // One private address spoils the answer, even beside a public one.
    QTest::newRow("private among public")
        << q(j("[{'type':1,'data':'8.8.8.8'},{'type':1,'data':'10.1.1.1'}]")) << false;
    // Passing over aliases must not leave an empty set counted as success; at least one address is
    // needed.
    QTest::newRow("only an alias") << q(j("[{'type':5,'data':'x.cdn.net.'}]")) << false;
    QTest::newRow("not an address") << q(j("[{'type':1,'data':'nope'}]")) << false;
    QTest::newRow("empty") << q("[]") << false;
    QByteArray many = "[";
    // Each record is valid by itself, so only the number of records can cause the refusal. The
    // comma is left out before the first one.
    for (int i = 0; i < 33; ++i) many += QByteArray(i ? "," : "") + j("{'type':1,'data':'8.8.8.8'}");
    QTest::newRow("33 records") << q(many + "]") << false;
    // A non-zero status refuses the answer even though it carries a public address.
    QTest::newRow("status 3") << QByteArray(j("{'Status':3,'Question':[{'name':'works.example.com','type':1}]"
                                              ",'Answer':[{'type':1,'data':'8.8.8.8'}]}"))
                              << false;
    // A truncated reply may lack records, so the visible public one proves nothing.
    QTest::newRow("truncated") << QByteArray(j("{'Status':0,'TC':true,'Question':[{'name':'works.example.com'"
                                               ",'type':1}],'Answer':[{'type':1,'data':'8.8.8.8'}]}"))
                               << false;
    // An answer to another question must not confirm this host.
    QTest::newRow("other name") << QByteArray(j("{'Status':0,'Question':[{'name':'evil.example.com','type':1}"
                                                "],'Answer':[{'type':1,'data':'8.8.8.8'}]}"))
                                << false;
    // DNS names compare without regard to case. The reply also has no TC field, which counts as
    // not truncated.
    QTest::newRow("name case") << QByteArray(j("{'Status':0,'Question':[{'name':'WORKS.example.com','type':1}"
                                               "],'Answer':[{'type':1,'data':'8.8.8.8'}]}"))
                               << true;
    // Both questions match, so it is their number that is refused.
    QTest::newRow("two questions")
        << QByteArray(j("{'Status':0,'Question':[{'name':'works.example.com','type':1},{'name':'works."
                        "example.com','type':1}],'Answer':[{'type':1,'data':'8.8.8.8'}]}"))
        << false;
    // The question must be for type 1 (A); type 28 (AAAA) is refused although the record itself is
    // fine.
    QTest::newRow("AAAA type question")
        << QByteArray(j("{'Status':0,'Question':[{'name':'works.example.com','type':28}],'Answer':[{'type':1,"
                        "'data':'8.8.8.8'}]}"))
        << false;
    // Here the question is still type 1 from `q`, yet a public AAAA record in the answer is
    // accepted.
    QTest::newRow("public AAAA") << q(j("[{'type':28,'data':'2606:4700::1111'}]")) << true;
  }
  void dnsAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, confirms);
    QCOMPARE(ai::publicDnsAnswer(QStringLiteral("works.example.com"), Json::parse(answer.toStdString())),
             confirms);
  }

  // The input may be an origin, a base path or the full address; accepted forms end in one
  // /chat/completions.
  void endpoint_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // /v1 is added only when there is no path, as here and in the next row.
    QTest::newRow("origin") << "https://api.example.com"
                            << "https://api.example.com/v1/chat/completions";
    QTest::newRow("origin slash") << "https://api.example.com/"
                                  << "https://api.example.com/v1/chat/completions";
    QTest::newRow("spaces") << "  https://api.example.com/v1  "
                            << "https://api.example.com/v1/chat/completions";
    // An existing path is kept: /api/ loses its last slash and becomes /api/chat/completions,
    // without /v1.
    QTest::newRow("api/") << "https://api.example.com/api/"
                          << "https://api.example.com/api/chat/completions";
    // A complete address comes back unchanged, so applying the function to its own result is
    // harmless.
    QTest::newRow("full") << "https://api.example.com/v1/chat/completions"
                          << "https://api.example.com/v1/chat/completions";
    QTest::newRow("full slash") << "https://api.example.com/v1/chat/completions/"
                                << "https://api.example.com/v1/chat/completions";
    // The suffix is matched by exact case, so this path counts as a base and gets the suffix
    // appended.
    QTest::newRow("case-sensitive") << "https://api.example.com/v1/Chat/Completions"
                                    << "https://api.example.com/v1/Chat/Completions/chat/completions";
    // A private address and another port are accepted here, unlike in sourceUrl, so an endpoint
    // can be a server on the local network.
    QTest::newRow("port kept") << "https://10.0.0.5:8443/v1"
                               << "https://10.0.0.5:8443/v1/chat/completions";
    QTest::newRow("http") << "http://api.example.com/v1"
                          << "";
    QTest::newRow("user info") << "https://key@api.example.com/v1"
                               << "";
    QTest::newRow("query") << "https://api.example.com/v1?x=1"
                           << "";
    // A bare ? leaves an empty query, which still counts as one; the bare # below is treated
    // alike.
    QTest::newRow("empty query") << "https://api.example.com/v1?"
                                 << "";
    QTest::newRow("fragment") << "https://api.example.com/v1#a"
                              << "";
    QTest::newRow("empty fragment") << "https://api.example.com/v1#"
                                    << "";
    QTest::newRow("no host") << "https:///v1"
                             << "";
    QTest::newRow("garbage") << "::::"
                             << "";
  }
  // As in sourceUrl, a single message and code 400 cover every kind of refusal.
  void endpoint() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString out;
    QString message;
    const int code = failureCode([&] { out = ai::aiEndpoint(input); }, &message);
    if (expected.isEmpty()) {
      QCOMPARE(code, 400);
      QCOMPARE(message, QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址"));
    } else {
      QCOMPARE(code, 0);
      QCOMPARE(out, expected);
    }
  }

  void videoHeaders() {
    // The Referer keeps scheme, host and port and drops path, query and fragment, so the page's
    // own address isn't passed on.
    auto h = video_source::articleVideoHeaders(QStringLiteral("https://www.example.com:8443/page?x#y"));
    QCOMPARE(h.value("Referer"), QStringLiteral("https://www.example.com:8443/"));
    QCOMPARE(h.value("User-Agent"), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1"));
    // For an unusable page address the header falls back to the site origin from initTestCase,
    // with a slash added, rather than being left out.
    for (const char* bad : {"http://www.example.com/", "https://me@www.example.com/", "", "not a url"})
      QCOMPARE(video_source::articleVideoHeaders(QString::fromLatin1(bad)).value("Referer"),
               QStringLiteral("https://site.example.org/"));
    // The file ending is judged on the path alone and without regard to case. A query after it is
    // fine, a name inside the query doesn't count, and .mp4.html ends in something else.
    QVERIFY(video_source::directVideoUrl(QStringLiteral("https://cdn.example.com/a/clip.MP4")));
    QVERIFY(video_source::directVideoUrl(QStringLiteral("https://cdn.example.com/a.m3u8?token=1")));
    QVERIFY(!video_source::directVideoUrl(QStringLiteral("https://cdn.example.com/watch?v=a.mp4")));
    QVERIFY(!video_source::directVideoUrl(QStringLiteral("https://cdn.example.com/a.mp4.html")));
  }

  // `failure` is empty for rows that should succeed; otherwise it holds the exact message expected
  // with code 422.
  void progressiveUrls_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("failure");
    // The // address gains https:, its duplicate among the backups is dropped, and the order is
    // kept. That leaves four distinct addresses, of which the first three are returned.
    QTest::newRow("url and backups")
        << QByteArray(j("{'code':0,'data':{'durl':[{'url':'//cn.example.com/v.mp4?e=1','backup_url':['https:/"
                        "/b1.example.com/v.mp4','https://cn.example.com/v.mp4?e=1','https://b2.example.com/"
                        "v.mp4','https://b3.example.com/v.mp4']}]}}"))
        << QStringList{"https://cn.example.com/v.mp4?e=1", "https://b1.example.com/v.mp4",
                       "https://b2.example.com/v.mp4"}
        << QString();
    // Skipped in turn for http, user info, port 8080 and the .flv ending. The last address passes,
    // as an explicit :443 is allowed, so one bad entry doesn't fail the lot.
    QTest::newRow("unsafe skipped")
        << QByteArray(j("{'code':0,'data':{'durl':[{'url':'http://a.example.com/v.mp4','backup_url':['https:/"
                        "/u@b.example.com/v.mp4','https://c.example.com:8080/v.mp4','https://d.example.com/"
                        "v.flv','https://e.example.com:443/v.mp4']}]}}"))
        << QStringList{"https://e.example.com:443/v.mp4"} << QString();
    // A non-zero code is reported before the data is considered, with its own message.
    QTest::newRow("code") << QByteArray(j("{'code':-404,'data':{}}")) << QStringList{}
                          << QStringLiteral("来源视频暂时无法公开播放，请稍后重试");
    // Two entries mean the video is split into parts, so neither one is the whole video, although
    // both addresses are fine.
    QTest::newRow("two streams") << QByteArray(j("{'code':0,'data':{'durl':[{'url':'https://a.example.com/"
                                                 "v.mp4'},{'url':'https://a.example.com/w.mp4'}]}}"))
                                 << QStringList{}
                                 << QStringLiteral("来源没有提供可用的完整视频流，请稍后重试");
    // There is a stream but no acceptable address, which has a different message from a missing
    // stream.
    QTest::newRow("none safe") << QByteArray(
                                      j("{'code':0,'data':{'durl':[{'url':'http://a.example.com/v.mp4'}]}}"))
                               << QStringList{} << QStringLiteral("来源没有提供安全的视频播放地址");
  }
  void progressiveUrls() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, failure);
    QStringList out;
    QString message;
    // A wrong exception type isn't caught by failureCode and shows up as a failed row.
    const int code = failureCode(
        [&] { out = video_source::bilibiliProgressiveUrls(Json::parse(answer.toStdString())); }, &message);
    if (failure.isEmpty()) {
      QCOMPARE(code, 0);
      QCOMPARE(out, expected);
    } else {
      QCOMPARE(code, 422);
      QCOMPARE(message, failure);
    }
  }

  // The stream of a public page: media elements and og:video first, then the named keys of player
  // JSON, then quoted pairs in the raw text; the first that is a public https media address wins.
  void videoInPage_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("found");  // empty: 422
    QTest::newRow("source in video") << "<video controls><source src=\"media/a.webm\"></video>"
                                     << "https://www.example.com/works/1/media/a.webm";
    QTest::newRow("og:video") << "<meta property=\"og:video\" content=\"https://cdn.example.com/o.mp4\">"
                              << "https://cdn.example.com/o.mp4";
    // A leading slash resolves from the host's root, dropping /works/1/.
    QTest::newRow("ld+json contentUrl, relative m3u8")
        << "<script type=\"application/ld+json\">{\"contentUrl\":\"/v/ld.m3u8\"}</script>"
        << "https://www.example.com/v/ld.m3u8";
    // Player settings in data-setup are read as JSON, and // takes the page's https scheme.
    QTest::newRow("data-setup sources")
        << "<div data-setup='{\"sources\":[{\"src\":\"//cdn.example.com/s.mp4\"}]}'>"
           "</div>"
        << "https://cdn.example.com/s.mp4";
    // The page's own case: an http og:video, and the https file in an inline script.
    QTest::newRow("http og:video, escaped https file")
        << "<meta property=\"og:video\" content=\"http://cdn.example.com/o.mp4\">"
           "<script>var player = {\"file\": "
           "\"https:\\/\\/media.example.com\\/clip.mp4?a=1\\u0026b=2\"};</script>"
        << "https://media.example.com/clip.mp4?a=1&b=2";
    // The first four break one rule each: literal address, port, user info and local name. The
    // search must move on past them rather than stop at the first element found.
    QTest::newRow("ip, port, user, local, then good")
        << "<video src=\"https://10.1.2.3/a.mp4\"></video><video src=\"https://cdn.example.com:8443/b.mp4\">"
           "</video><video src=\"https://u:p@cdn.example.com/c.mp4\"></video>"
           "<video src=\"https://box.local/d.mp4\"></video><video "
           "src=\"https://cdn.example.com/e.mp4\"></video>"
        << "https://cdn.example.com/e.mp4";
    // With no acceptable candidate left the result is a failure, not the rejected address.
    QTest::newRow("loopback playlist only") << "<video src=\"https://127.0.0.1/live.m3u8\"></video>"
                                            << "";
    // The address would be playable, but data-player isn't an attribute the search reads, and the
    // raw text search doesn't pick up this pair either.
    QTest::newRow("other data attribute")
        << "<div data-player='{\"source\":\"https://cdn.example.com/p.mp4\"}'></div>"
        << "";
    // The key `u` isn't one of the names that mark a stream, so its value is ignored.
    QTest::newRow("unnamed key in player json")
        << "<div data-video='{\"u\":\"https://cdn.example.com/u.mp4\"}'></div>"
        << "";
    // The text search wants quoted pairs; a bare key with a single-quoted value doesn't match.
    QTest::newRow("unquoted key") << "<script>player({file: '/clip.mov'})</script>"
                                  << "";
    QTest::newRow("image only") << "<img src=\"a.png\">"
                                << "";
  }
  void videoInPage() {
    QFETCH(QString, html);
    QFETCH(QString, found);
    const QString page = QStringLiteral("https://www.example.com/works/1/");
    if (!found.isEmpty()) {
      // Rows with a result stop here; the rest must throw, which is checked below.
      QCOMPARE(video_source::playableVideoFromHtml(html, page), found);
      return;
    }
    QString message;
    QCOMPARE(failureCode([&] { video_source::playableVideoFromHtml(html, page); }, &message), 422);
    QCOMPARE(message, QStringLiteral("暂未读取到可播放的视频流，请重试；不会跳转外部浏览器"));
  }

  // For rows with an empty id only the absence of a reference is checked; their `av` and `page`
  // values are fillers.
  void videoRef_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("id");  // empty: no reference
    QTest::addColumn<bool>("av");
    QTest::addColumn<int>("page");
    QTest::newRow("bv") << "https://www.bilibili.com/video/BV1xx411c7mD/"
                        << "BV1xx411c7mD" << false << 1;
    // The page number comes from `p`, and is 1 when the address gives none.
    QTest::newRow("p=3") << "https://www.bilibili.com/video/BV1xx411c7mD?p=3"
                         << "BV1xx411c7mD" << false << 3;
    // Page numbers start at 1, so 0 is raised to 1.
    QTest::newRow("p=0") << "https://www.bilibili.com/video/BV1xx411c7mD?p=0"
                         << "BV1xx411c7mD" << false << 1;
    // `p` takes precedence even when it isn't a number: the result is the default 1, not 4 from
    // `page`.
    QTest::newRow("p=abc") << "https://www.bilibili.com/video/BV1xx411c7mD?p=abc&page=4"
                           << "BV1xx411c7mD" << false << 1;
    // Large numbers are cut to 2000 instead of being refused.
    QTest::newRow("p=5000") << "https://m.bilibili.com/video/BV1xx411c7mD?p=5000"
                            << "BV1xx411c7mD" << false << 2000;
    // Without `p`, `page` is used. The av prefix is removed from the id and survives only as the
    // flag.
    QTest::newRow("page") << "https://bilibili.com/video/av170001?page=2"
                          << "170001" << true << 2;
    // The player page carries the id in its query, where `aid` means the numeric kind and `bvid`
    // the other.
    QTest::newRow("player aid") << "https://player.bilibili.com/player.html?aid=42&p=2"
                                << "42" << true << 2;
    QTest::newRow("player bvid") << "https://player.bilibili.com/player.html?bvid=BV1xx411c7mD"
                                 << "BV1xx411c7mD" << false << 1;
    // One character short of a full id, so it isn't taken as a reference.
    QTest::newRow("short bv") << "https://www.bilibili.com/video/BV1xx411c7m"
                              << "" << false << 1;
    // The BV prefix is case-sensitive, at least in the query.
    QTest::newRow("lower bv") << "https://www.bilibili.com/?bvid=bv1xx411c7mD"
                              << "" << false << 1;
    // The path alone isn't enough; the host must match too.
    QTest::newRow("other host") << "https://www.example.com/video/BV1xx411c7mD"
                                << "" << false << 1;
    // An `aid` has to consist of digits.
    QTest::newRow("aid letters") << "https://player.bilibili.com/player.html?aid=x1"
                                 << "" << false << 1;
  }
  void videoRef() {
    QFETCH(QString, address);
    QFETCH(QString, id);
    QFETCH(bool, av);
    QFETCH(int, page);
    const auto ref = BilibiliVideoRef::parse(address);
    // Compares presence first, so the early return below can't hide a reference that should have
    // been found.
    QCOMPARE(ref.has_value(), !id.isEmpty());
    if (!ref) return;
    QCOMPARE(ref->id, id);
    QCOMPARE(ref->isAv, av);
    QCOMPARE(ref->page, page);
    // identity() must file the id under the key that fits its kind: `aid` for numeric ids, `bvid`
    // otherwise.
    QCOMPARE(ref->identity().value(av ? "aid" : "bvid"), id);
  }
};

QTEST_GUILESS_MAIN(AddressCheckTest)
#include "tst_address_check.moc"
