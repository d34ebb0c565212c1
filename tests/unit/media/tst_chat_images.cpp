// Chat images against a fake service on loopback: the upload's request and the cache's reads.
#include <QtTest>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/media/media.h"
#include "core/media/media_cache.h"
#include "core/net/service_api.h"
#include "fake_server.h"
#include "fixtures_helper.h"
#include "test_ca.h"

// The fake service is a member, so it is already listening when initTestCase asks for its origin,
// and its request log runs on from one test to the next.
class ChatImagesTest : public QObject {
  Q_OBJECT
  FakeServer service;

 private Q_SLOTS:
  // Runs before the other tests, so each ServiceApi made later finds the fake service's origin and
  // the test CA that its certificate is checked against.
  void initTestCase() {
    Deployment deployment;
    deployment.serviceOrigin = service.origin();
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(deployment);
  }

  // The raw query is spelled out by hand instead of being built with QUrlQuery, so an encoding
  // mistake cannot hide on both sides of the comparison.
  void upload_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("rawQuery");
    QTest::newRow("room") << "chat"
                          << "lobby"
                          << "scope=chat&target=lobby";
    QTest::newRow("peer") << "dm"
                          << "42"
                          << "scope=dm&target=42";
    // The &, = and # of the room name must arrive percent-encoded. Unescaped, "scope=dm" would
    // become a second parameter and the rest after # would be lost as a fragment.
    QTest::newRow("values that would add parameters") << "chat"
                                                      << "a&scope=dm#x"
                                                      << "scope=chat&target=a%26scope%3Ddm%23x";
    // Non-ASCII text is sent as its UTF-8 bytes, three for each of these characters, and the space
    // as %20 rather than a plus sign.
    QTest::newRow("non-ASCII room") << "chat"
                                    << "闲聊 1"
                                    << "scope=chat&target=%E9%97%B2%E8%81%8A%201";
  }
  void upload() {
    QFETCH(QString, scope);
    QFETCH(QString, target);
    QFETCH(QString, rawQuery);
    // The reply wraps the picture's data in "image"; the upload is expected to return just the
    // inner object.
    service.on("POST", "/media/v1/images",
               FakeReply::json(Json::parse(R"({"image":{"id":"0123456789abcdef0123456789abcdef"}})")));
    ServiceApi api;
    // The length counts two marker bytes, ten characters and two marker bytes. The hex escape
    // before "jpeg" ends by itself because j is not a hex digit.
    const QByteArray jpeg("\xff\xd8jpeg bytes\xff\xd9", 14);
    const Json image =
        fixtures::wait(media::uploadChatImage(&api, QStringLiteral("t0k"), jpeg, scope, target));
    QCOMPARE(image, Json::parse(R"({"id":"0123456789abcdef0123456789abcdef"})"));
    const RecordedRequest r = service.lastRequest();
    QCOMPARE(r.method, QByteArray("POST"));
    // The raw query checks the encoding on the wire, and the decoded item below checks that the
    // service reads back the original target.
    QCOMPARE(r.rawQuery, rawQuery);
    QCOMPARE(r.queryItem(QStringLiteral("target")), target);
    QCOMPARE(r.body, jpeg);
    QCOMPARE(r.header("Content-Type"), QByteArray("image/jpeg"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer t0k"));
    // The id differs on each upload, so its form is checked instead: exactly 24 lower-case hex
    // digits.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$"))
                .match(QString::fromLatin1(r.header("X-Upload-ID")))
                .hasMatch());
  }

  // Two uploads with identical arguments must still carry different ids, so the id cannot be
  // derived from the content or the target.
  void uploadIdsAreFresh() {
    service.on("POST", "/media/v1/images", FakeReply::json(Json::parse(R"({"image":{}})")));
    ServiceApi api;
    fixtures::wait(media::uploadChatImage(&api, QStringLiteral("t"), QByteArray("x"), QStringLiteral("chat"),
                                          QStringLiteral("a")));
    // Copied before the second upload, since lastRequest() then describes the new one.
    const QByteArray first = service.lastRequest().header("X-Upload-ID");
    fixtures::wait(media::uploadChatImage(&api, QStringLiteral("t"), QByteArray("x"), QStringLiteral("chat"),
                                          QStringLiteral("a")));
    QVERIFY(service.lastRequest().header("X-Upload-ID") != first);
  }

  // An error status must surface as ApiFailure through the awaited task, not as an empty result.
  void serviceFailurePasses() {
    service.on("POST", "/media/v1/images", FakeReply::json(Json::parse(R"({"message":"图片过大"})"), 413));
    ServiceApi api;
    QVERIFY_THROWS_EXCEPTION(
        ApiFailure, fixtures::wait(media::uploadChatImage(&api, QStringLiteral("t"), QByteArray("x"),
                                                          QStringLiteral("chat"), QStringLiteral("a"))));
  }

  void cacheReadsThroughTheService() {
    // Starts from an empty cache, because the last check compares the complete list of cached ids.
    MediaCache::clear();
    const QString id = QStringLiteral("00112233445566778899aabbccddeeff");
    service.on("GET", QStringLiteral("/media/v1/images/") + id,
               FakeReply::text("picture", 200, "image/jpeg"));
    ServiceApi api;
    ServiceApi* a = &api;
    // Not a coroutine itself: it hands on the task of fetchChatImage. The pointer is captured by
    // value, and api outlives each wait below.
    auto fetch = [a](QString i) { return media::fetchChatImage(a, QStringLiteral("t0k"), std::move(i)); };
    // The log already holds requests of earlier tests, so the count is compared with this starting
    // point. Two reads of one id must add a single request, the second being served from the
    // cache.
    const int before = service.requests().size();
    QCOMPARE(fixtures::wait(MediaCache::get([] { return qint64(5); }, fetch, id)), QByteArray("picture"));
    QCOMPARE(fixtures::wait(MediaCache::get([] { return qint64(5); }, fetch, id)), QByteArray("picture"));
    QCOMPARE(service.requests().size(), before + 1);
    QCOMPARE(service.lastRequest().header("Authorization"), QByteArray("Bearer t0k"));

    // A failed read leaves the cache as it was.
    const QString missing = QStringLiteral("ffffffffffffffffffffffffffffffff");
    service.on("GET", QStringLiteral("/media/v1/images/") + missing,
               FakeReply::json(Json::parse(R"({"message":"不存在"})"), 404));
    // The 404 must reach the caller as a failure and leave no entry for the missing id, so the
    // list below still holds just the first picture.
    QVERIFY_THROWS_EXCEPTION(ApiFailure,
                             fixtures::wait(MediaCache::get([] { return qint64(5); }, fetch, missing)));
    QCOMPARE(MediaCache::ids(), QStringList{id});
  }
};

QTEST_GUILESS_MAIN(ChatImagesTest)
#include "tst_chat_images.moc"
