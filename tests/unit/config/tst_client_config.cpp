/*
 * Checks which client config envelopes verifyClientConfig accepts and which config objects
 * validClientUi accepts, with real Ed25519 signatures from libsodium. An envelope carries base64
 * payload text and a detached signature over the decoded payload bytes. Most rows start from one
 * valid payload, change a single thing, and sign before or after the change, which decides whether
 * the payload rules or the signature check must refuse it. The envelope rows run against a fixed
 * time, while the deployment test depends on the real clock and on the process-wide deployment.
 */
#include <sodium.h>

#include <QtTest>
#include <functional>

#include "core/config/client_config.h"
#include "core/config/deployment.h"

// Lets QFETCH and addColumn carry Json values; it has to come before the first column of that
// type.
Q_DECLARE_METATYPE(Json)

namespace {

// The fixed time passed to verifyClientConfig, so the expiry rows give the same result on whatever
// day the tests run.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-21T10:00:00Z"), Qt::ISODate);

// Whole seconds with a trailing Z: a time given in another zone is converted first, and fractions
// are dropped.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

// A key pair derived from one repeated byte, so each run gets the same keys and signatures.
struct Signer {
  // Both buffers get their full size here because libsodium writes through the raw pointer and
  // cannot grow a QByteArray.
  QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
  QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
  explicit Signer(char seedByte) {
    // The two signers below are built before main, so before initTestCase; the library must
    // therefore be initialised here. A repeated call returns 1, which is not a failure.
    if (sodium_init() < 0) qFatal("libsodium unusable");
    const QByteArray seed(crypto_sign_SEEDBYTES, seedByte);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
  }
  QByteArray sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length pointer may be null because a detached Ed25519 signature has a fixed size of 64
    // bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
  }
  // The signature covers the raw payload bytes, not their base64 text. Rows that need a correct
  // signature over odd content pass those bytes straight in here.
  Json envelope(const QByteArray& payload) const {
    return Json{{"payload", payload.toBase64().toStdString()},
                {"signature", sign(payload).toBase64().toStdString()}};
  }
};

const Signer service('s');
// A valid key pair the verifier is not told about: its signatures are well formed but must not be
// accepted.
const Signer stranger('x');

// The valid starting point: six members, issued at 09:00 UTC, an hour before now, and expiring
// seven days after now. Rows change one part of a fresh copy, so they cannot affect each other.
Json payload() {
  return Json{{"schema", 1},
              {"product", "duz.harbek.lyrano"},
              {"revision", 3},
              {"issued_at", iso(now.addSecs(-3600)).toStdString()},
              {"expires_at", iso(now.addDays(7)).toStdString()},
              {"config", client_config::defaultConfig()}};
}

// Signing and encoding need the same bytes, so the JSON is turned into text once and that text is
// used for both.
QByteArray bytes(const Json& json) { return QByteArray::fromStdString(json.dump()); }

using Mutation = std::function<Json()>;

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which must
// happen at global scope.
Q_DECLARE_METATYPE(Mutation)

class ClientConfigTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Succeeds although the signers have already initialised the library, since only a negative
  // result means failure.
  void initTestCase() { QVERIFY(sodium_init() >= 0); }

  // RFC 8032, section 7.1, TEST 1 to 3: the primitive the envelope check relies on.
  void rfc8032_data() {
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    // The message is empty here, so verification has to work with a length of zero.
    QTest::newRow("TEST 1")
        << QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        << QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        << QByteArray()
        << QByteArray::fromHex(
               "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
               "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    QTest::newRow("TEST 2")
        << QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
        << QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
        << QByteArray::fromHex("72")
        << QByteArray::fromHex(
               "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
               "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    QTest::newRow("TEST 3")
        << QByteArray::fromHex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")
        << QByteArray::fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
        << QByteArray::fromHex("af82")
        << QByteArray::fromHex(
               "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
               "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
  }
  void rfc8032() {
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QVERIFY(client_config::verifySignature(message, signature, publicKey));

    // Flipping one bit of byte 10 keeps the length at 64, so only the cryptographic check can
    // refuse it.
    QByteArray tampered = signature;
    tampered[10] = char(tampered[10] ^ 0x01);
    QVERIFY(!client_config::verifySignature(message, tampered, publicKey));
    QVERIFY(!client_config::verifySignature(message + "x", signature, publicKey));
    QVERIFY(!client_config::verifySignature(message, signature, service.publicKey));
    // libsodium takes no length for the signature or the key, so a 63-byte signature or 31-byte
    // key must be refused by its size and not read past its end.
    QVERIFY(!client_config::verifySignature(message, signature.left(63), publicKey));
    QVERIFY(!client_config::verifySignature(message, signature, publicKey.left(31)));
  }

  void envelope_data() {
    QTest::addColumn<Mutation>("make");
    QTest::addColumn<bool>("accepted");
    // Changes the payload before signing, so the signature matches and a refusal has to come from
    // the payload rules. The work happens when the row runs, not when the table is built.
    auto signedWith = [](std::function<void(Json&)> change) -> Mutation {
      return [change] {
        Json p = payload();
        change(p);
        return service.envelope(bytes(p));
      };
    };
    // Both arguments are seconds: the first counts from now, the second from the issue time. With
    // at(-86400, 86399) the envelope was issued a day ago and expired one second ago.
    auto at = [](qint64 issuedOffset, qint64 lifetime) {
      return [issuedOffset, lifetime](Json& p) {
        p["issued_at"] = iso(now.addSecs(issuedOffset)).toStdString();
        p["expires_at"] = iso(now.addSecs(issuedOffset + lifetime)).toStdString();
      };
    };
    QTest::newRow("valid") << signedWith([](Json&) {}) << true;
    // The explicit Mutation matters: the row stores the type it is given, and a bare lambda would
    // not match the column. An envelope must have exactly its two members.
    QTest::newRow("third member") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      e["note"] = "x";
      return e;
    }) << false;
    QTest::newRow("payload a number") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      e["payload"] = 5;
      return e;
    }) << false;
    QTest::newRow("not an object") << Mutation([] { return Json::array({1, 2}); }) << false;
    QTest::newRow("signature not base64") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      e["signature"] = "!!!";
      return e;
    }) << false;
    // 63 bytes encode to 84 characters of valid base64 without padding, so the text decodes well
    // and only the decoded length is wrong.
    QTest::newRow("short signature") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      e["signature"] = service.sign(bytes(payload())).left(63).toBase64().toStdString();
      return e;
    }) << false;
    // The new payload would be acceptable by itself; the signature still belongs to revision 3, so
    // revision 99 must not get through.
    QTest::newRow("tampered payload") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      Json changed = payload();
      changed["revision"] = 99;
      e["payload"] = bytes(changed).toBase64().toStdString();
      return e;
    }) << false;
    QTest::newRow("wrong key") << Mutation([] { return stranger.envelope(bytes(payload())); }) << false;
    // The text reads 2.0 and parses as a floating-point number, so a whole value is not enough:
    // the JSON type must be integer.
    QTest::newRow("revision 2.0") << signedWith([](Json& p) { p["revision"] = 2.0; }) << false;
    QTest::newRow("revision 0") << signedWith([](Json& p) { p["revision"] = 0; }) << false;
    QTest::newRow("revision as text") << signedWith([](Json& p) { p["revision"] = "4"; }) << false;
    QTest::newRow("schema 2") << signedWith([](Json& p) { p["schema"] = 2; }) << false;
    QTest::newRow("other product") << signedWith([](Json& p) { p["product"] = "duz.harbek.other"; }) << false;
    QTest::newRow("seventh member") << signedWith([](Json& p) { p["extra"] = true; }) << false;
    QTest::newRow("missing issued_at") << signedWith([](Json& p) { p.erase("issued_at"); }) << false;
    QTest::newRow("unparsable expires_at")
        << signedWith([](Json& p) { p["expires_at"] = "next week"; }) << false;
    // 2678400 seconds is 31 days of 86400, the longest lifetime these rows accept; the next row
    // adds one day.
    QTest::newRow("31 days") << signedWith(at(-60, 2678400)) << true;
    QTest::newRow("32 days") << signedWith(at(-60, 32 * 86400)) << false;
    QTest::newRow("expired") << signedWith(at(-86400, 86399)) << false;
    // An issue time slightly ahead of now is tolerated for clocks that differ: 240 seconds passes,
    // 360 does not.
    QTest::newRow("issued 4 min ahead") << signedWith(at(240, 3600)) << true;
    QTest::newRow("issued 6 min ahead") << signedWith(at(360, 3600)) << false;
    // Issued 200 seconds ahead is within that tolerance and the expiry at 100 seconds has not
    // passed, so only the order of the two times is wrong.
    QTest::newRow("expires before issued") << signedWith([](Json& p) {
      p["issued_at"] = iso(now.addSecs(200)).toStdString();
      p["expires_at"] = iso(now.addSecs(100)).toStdString();
    }) << false;
    // Times may carry a zone offset, a space in place of the T, and fractions of a second.
    QTest::newRow("offset times") << signedWith([](Json& p) {
      p["issued_at"] = "2026-12-21T17:00:00+08:00";  // 09:00 UTC
      p["expires_at"] = "2026-12-22 10:00:00.250Z";
    }) << true;
    // A correct signature does not excuse the config: it must also pass the interface rules that
    // ui() checks directly.
    QTest::newRow("bad config") << signedWith([](Json& p) { p["config"]["home"]["card_density"] = "dense"; })
                                << false;
    QTest::newRow("payload a list") << Mutation([] { return service.envelope("[1,2]"); }) << false;
    // The bytes are replaced after the JSON has been written, because a Json holding invalid UTF-8
    // could not be dumped. Signing comes last, so the signature is right and decoding must fail.
    QTest::newRow("invalid utf-8") << Mutation([] {
      QByteArray raw = bytes(payload());
      raw.replace("公告", "\xff\xfe");
      return service.envelope(raw);
    }) << false;
    // 32,000 payload bytes are allowed; one more is refused before the signature is looked at.
    auto padded = [](qsizetype size) {
      return Mutation([size] {
        QByteArray raw = bytes(payload());
        // Spaces right after the opening brace mean nothing in JSON, so the content stays valid
        // while the size becomes exact. The unpadded payload must be shorter than the requested
        // size.
        raw.insert(1, QByteArray(size - raw.size(), ' '));
        return service.envelope(raw);
      });
    };
    QTest::newRow("32000 bytes") << padded(32000) << true;
    QTest::newRow("32001 bytes") << padded(32001) << false;
    QTest::newRow("payload text over 48000") << Mutation([] {
      Json e = service.envelope(bytes(payload()));
      e["payload"] = std::string(48004, 'A');
      return e;
    }) << false;
  }
  void envelope() {
    QFETCH(Mutation, make);
    QFETCH(bool, accepted);
    // Returns the payload as JSON when accepted and no value otherwise; the key is passed in, so
    // the current deployment plays no part.
    const std::optional<Json> result = client_config::verifyClientConfig(make(), now, service.publicKey);
    QCOMPARE(result.has_value(), accepted);
    // The accepted rows leave the config alone, so it must come back equal to the default.
    if (accepted) QCOMPARE((*result)["config"], client_config::defaultConfig());
  }

  // Without an explicit key the deployment's is used.
  void deploymentKey() {
    Deployment deployment;
    deployment.clientConfigPublicKey = service.publicKey;
    deployment::setCurrent(deployment);
    // No time is passed to the calls below, so the payload needs dates around the real clock and
    // not around the fixed now.
    Json p = payload();
    p["issued_at"] = iso(QDateTime::currentDateTimeUtc().addSecs(-60)).toStdString();
    p["expires_at"] = iso(QDateTime::currentDateTimeUtc().addDays(1)).toStdString();
    QVERIFY(client_config::verifyClientConfig(service.envelope(bytes(p))).has_value());
    QVERIFY(!client_config::verifyClientConfig(stranger.envelope(bytes(p))).has_value());
    // With no key configured, even the envelope accepted a moment ago is refused. The deployment
    // stays current for the process, so a later test that needs a key must set one.
    deployment.clientConfigPublicKey.clear();
    deployment::setCurrent(deployment);
    QVERIFY(!client_config::verifyClientConfig(service.envelope(bytes(p))).has_value());
  }

  void ui_data() {
    QTest::addColumn<Json>("config");
    QTest::addColumn<bool>("valid");
    // Builds the changed config at once and returns it by value, unlike the envelope rows, which
    // delay the work.
    auto with = [](std::function<void(Json&)> change) {
      Json c = client_config::defaultConfig();
      change(c);
      return c;
    };
    QTest::newRow("built-in default") << client_config::defaultConfig() << true;
    QTest::newRow("panels reversed") << with([](Json& c) {
      // A braced list of two strings becomes a JSON array; an object would need each element to be
      // a pair.
      c["home"]["banner_order"] = {"discovery", "announcement"};
    }) << true;
    QTest::newRow("one panel twice") << with([](Json& c) {
      c["home"]["banner_order"] = {"announcement", "announcement"};
    }) << false;
    // Both panels are present here, so checking only that none is missing would not be enough.
    QTest::newRow("three panels") << with([](Json& c) {
      c["home"]["banner_order"] = {"announcement", "discovery", "announcement"};
    }) << false;
    QTest::newRow("16 chinese") << with([](Json& c) {
      c["labels"]["checkin"] = "一二三四五六七八九十一二三四五六";
    }) << true;
    QTest::newRow("17 chinese") << with([](Json& c) {
      c["labels"]["checkin"] = "一二三四五六七八九十一二三四五六七";
    }) << false;
    // Sixteen emoji take 32 UTF-16 units and 64 UTF-8 bytes yet pass, while 17 Chinese characters
    // fail: the limit of 16 counts code points.
    QTest::newRow("16 emoji") << with([](Json& c) { c["labels"]["discovery"] = "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"; }) << true;
    // U+3000 is the ideographic space; a label made only of blanks counts as empty, whichever
    // blanks they are.
    QTest::newRow("blanks") << with([](Json& c) { c["labels"]["announcement"] = "  \u3000 "; }) << false;
    QTest::newRow("line break") << with([](Json& c) { c["labels"]["announcement"] = "公\n告"; }) << false;
    QTest::newRow("delete character")
        << with([](Json& c) { c["labels"]["announcement"] = "公\x7f"; }) << false;
    QTest::newRow("label a number") << with([](Json& c) { c["labels"]["announcement"] = 5; }) << false;
    // Both ends of the mobile range belong to it: 100 and 180 pass, 99 and 181 fail.
    QTest::newRow("mobile 100") << with([](Json& c) { c["home"]["mobile_height"] = 100; }) << true;
    QTest::newRow("mobile 180") << with([](Json& c) { c["home"]["mobile_height"] = 180; }) << true;
    QTest::newRow("mobile 99") << with([](Json& c) { c["home"]["mobile_height"] = 99; }) << false;
    QTest::newRow("mobile 181") << with([](Json& c) { c["home"]["mobile_height"] = 181; }) << false;
    QTest::newRow("mobile real") << with([](Json& c) { c["home"]["mobile_height"] = 124.0; }) << false;
    QTest::newRow("desktop 200") << with([](Json& c) { c["home"]["desktop_height"] = 200; }) << true;
    QTest::newRow("desktop 201") << with([](Json& c) { c["home"]["desktop_height"] = 201; }) << false;
    QTest::newRow("compact cards") << with([](Json& c) { c["home"]["card_density"] = "compact"; }) << true;
    QTest::newRow("feature not boolean") << with([](Json& c) { c["features"]["pinned"] = 1; }) << false;
    QTest::newRow("feature off") << with([](Json& c) { c["features"]["cloud_checkin"] = false; }) << true;
    // Each section takes exactly its known members: one too many is refused, and so is a missing
    // one.
    QTest::newRow("extra feature") << with([](Json& c) { c["features"]["beta"] = true; }) << false;
    QTest::newRow("missing label") << with([](Json& c) { c["labels"].erase("checkin"); }) << false;
    QTest::newRow("extra section") << with([](Json& c) { c["theme"] = Json::object(); }) << false;
    QTest::newRow("not an object") << Json("config") << false;
  }
  void ui() {
    QFETCH(Json, config);
    QFETCH(bool, valid);
    QCOMPARE(client_config::validClientUi(config), valid);
  }
};

// Runs with a core application and no display, since nothing here draws.
QTEST_GUILESS_MAIN(ClientConfigTest)
#include "tst_client_config.moc"
