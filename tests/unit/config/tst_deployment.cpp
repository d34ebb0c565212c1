/*
 * Checks how the deployment settings are read: built-in defaults, a JSON file laid over them, and
 * the environment variable that names that file. Tests write a file to a temporary directory, load
 * it, and compare the normalised result or the text of the FormatError. The last test works on the
 * process-wide deployment and needs it not to have been loaded or set before. The tests above it
 * therefore use only defaults() and load(), which return separate values.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "base/json.h"
#include "core/config/deployment.h"

namespace {

// The files hold keys as base64, while a loaded deployment holds the 32 raw bytes; different
// letters show whether the two keys get mixed up.
const QByteArray keyA = QByteArray(32, 'a').toBase64();
const QByteArray keyB = QByteArray(32, 'b').toBase64();

// The returned path is valid only while the caller keeps the directory alive.
QString write(const QTemporaryDir& dir, const QByteArray& content, const QString& name = "deployment.json") {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  file.write(content);
  // Leaving the function closes the file and flushes it, so the caller can load it straight away.
  return path;
}

}  // namespace

// Qt runs the slots in the order they are declared, so a new test belongs above the last one.
class DeploymentTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void defaults() {
    const Deployment d = deployment::defaults();
    QCOMPARE(d.siteOrigin, QStringLiteral("https://harbek.example"));
    // The host is the origin without scheme and port.
    QCOMPARE(d.siteHost(), QStringLiteral("harbek.example"));
    QCOMPARE(d.serviceOrigin, QStringLiteral("https://lyrano.harbek.example"));
    QCOMPARE(d.patch.apiHost, QStringLiteral("api.patch.harbek.example"));
    QCOMPARE(d.patch.cdnHost, QStringLiteral("cdn.patch.harbek.example"));
    QCOMPARE(d.patch.downloadHost, QStringLiteral("download.patch.harbek.example"));
    QCOMPARE(d.patch.storageHost, QStringLiteral("storage.patch.harbek.example"));
    QCOMPARE(d.patch.track, QStringLiteral("template-20261101"));
    // Built-in keys must have the same decoded length that is demanded of keys from a file.
    for (const QByteArray& key : {d.clientConfigPublicKey, d.patch.publicKey}) {
      QCOMPARE(key.size(), 32);
      QVERIFY(key != QByteArray(32, '\0'));
    }
    // Optional settings are empty until a file names them.
    QVERIFY(d.trustedCaFile.isEmpty());
    QVERIFY(d.trustedMediaOrigins.isEmpty());
    QVERIFY(d.loginNote.isEmpty());
    QVERIFY(d.publicWeb.isEmpty());
  }

  void fullFile() {
    QTemporaryDir dir;
    Json file = Json::object();
    file["site_origin"] = "https://Site.Test:8443/";
    file["service_origin"] = "https://service.test:443";
    file["client_config_public_key"] = keyA.toStdString();
    file["patch"] = Json::object();
    // Patch hosts are plain hosts with an optional port, without a scheme.
    file["patch"]["api_host"] = "127.0.0.1:9001";
    file["patch"]["cdn_host"] = "cdn.test";
    file["patch"]["download_host"] = "dl.test";
    file["patch"]["storage_host"] = "st.test";
    file["patch"]["track"] = "beta";
    file["patch"]["public_key"] = keyB.toStdString();
    // A relative path counts from the directory of the deployment file, not from the working
    // directory, so it is the same wherever the program starts.
    file["trusted_ca_file"] = "certs/ca.pem";
    file["trusted_media_origins"] = Json::array({"https://Media.Test:8443/", "https://cdn.test:443"});
    file["login_note"] = "演示账号：demo";
    // These two stand at the top level of the file but are gathered into the publicWeb map under
    // the same names.
    file["steam_store"] = "store.test";
    file["bilibili"] = "video.test";
    const QString path = write(dir, QByteArray::fromStdString(file.dump()));
    const Deployment d = deployment::load(path);
    QCOMPARE(d.siteOrigin, QStringLiteral("https://site.test:8443"));
    QCOMPARE(d.siteHost(), QStringLiteral("site.test"));
    QCOMPARE(d.serviceOrigin, QStringLiteral("https://service.test"));
    QCOMPARE(d.clientConfigPublicKey, QByteArray(32, 'a'));
    QCOMPARE(d.patch.apiHost, QStringLiteral("127.0.0.1:9001"));
    QCOMPARE(d.patch.cdnHost, QStringLiteral("cdn.test"));
    QCOMPARE(d.patch.downloadHost, QStringLiteral("dl.test"));
    QCOMPARE(d.patch.storageHost, QStringLiteral("st.test"));
    QCOMPARE(d.patch.track, QStringLiteral("beta"));
    QCOMPARE(d.patch.publicKey, QByteArray(32, 'b'));
    QCOMPARE(d.trustedCaFile, QDir(dir.path()).filePath("certs/ca.pem"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(d.trustedMediaOrigins, (QStringList{"https://media.test:8443", "https://cdn.test"}));
    QCOMPARE(d.loginNote, QStringLiteral("演示账号：demo"));
    const QMap<QString, QString> web{{"steam_store", "store.test"}, {"bilibili", "video.test"}};
    QCOMPARE(d.publicWeb, web);
  }

  // Defaults fill in key by key, inside the patch section too: naming only the track keeps the
  // built-in hosts and key. Plain http is accepted here because the service is on the loopback
  // address.
  void missingKeysTakeDefaults() {
    QTemporaryDir dir;
    const Deployment d =
        deployment::load(write(dir,
                               "{\"service_origin\": \"http://127.0.0.1:8080\", \"patch\": {\"track\": "
                               "\"beta\"}, \"trusted_ca_file\": \"/etc/ca.pem\"}"));
    const Deployment builtIn = deployment::defaults();
    QCOMPARE(d.serviceOrigin, QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(d.siteOrigin, builtIn.siteOrigin);
    QCOMPARE(d.clientConfigPublicKey, builtIn.clientConfigPublicKey);
    QCOMPARE(d.patch.track, QStringLiteral("beta"));
    QCOMPARE(d.patch.apiHost, builtIn.patch.apiHost);
    QCOMPARE(d.patch.publicKey, builtIn.patch.publicKey);
    // An absolute path is kept as it stands.
    QCOMPARE(d.trustedCaFile, QStringLiteral("/etc/ca.pem"));
  }

  // A media address is trusted only on a named origin exactly: scheme, host and port.
  void trustedMediaOrigins_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("named origin") << "https://localhost:8443/media/a.mp4" << true;
    QTest::newRow("host case") << "https://LOCALHOST:8443/media/a.mp4" << true;
    QTest::newRow("other port") << "https://localhost:8444/media/a.mp4" << false;
    // An address without a port means 443 for https, which is not the named 8443.
    QTest::newRow("default port") << "https://localhost/media/a.mp4" << false;
    QTest::newRow("plain http") << "http://localhost:8443/media/a.mp4" << false;
    // Scheme, host and port all match here; the user name alone is enough to refuse the address.
    QTest::newRow("user information") << "https://me@localhost:8443/media/a.mp4" << false;
    QTest::newRow("other host") << "https://127.0.0.1:8443/media/a.mp4" << false;
    QTest::newRow("second origin, default port") << "https://cdn.test/a.mp4" << true;
  }
  void trustedMediaOrigins() {
    QFETCH(QString, address);
    QFETCH(bool, trusted);
    Deployment d = deployment::defaults();
    // With an empty list nothing is trusted, not even the addresses that pass once the origins are
    // set.
    QVERIFY(!d.trustsMedia(address));
    d.trustedMediaOrigins = {"https://localhost:8443", "https://cdn.test"};
    QCOMPARE(d.trustsMedia(address), trusted);
  }

  void invalid_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");  // what the message must name besides the file
    // Broken JSON and a list have no key to blame, so only the file must be named.
    QTest::newRow("not json") << QByteArray("{\"site_origin\": ") << QString();
    QTest::newRow("not an object") << QByteArray("[1]") << QString();
    QTest::newRow("origin not text") << QByteArray("{\"site_origin\": 5}") << "site_origin";
    QTest::newRow("origin with path")
        << QByteArray("{\"site_origin\": \"https://a.test/x\"}") << "site_origin";
    QTest::newRow("origin with query")
        << QByteArray("{\"service_origin\": \"https://a.test?x=1\"}") << "service_origin";
    QTest::newRow("origin with user")
        << QByteArray("{\"service_origin\": \"https://u@a.test\"}") << "service_origin";
    QTest::newRow("origin other scheme")
        << QByteArray("{\"site_origin\": \"ftp://a.test\"}") << "site_origin";
    QTest::newRow("plain http site elsewhere")
        << QByteArray("{\"site_origin\": \"http://site.example\"}") << "site_origin";
    // A private network address is not loopback, so plain http is refused there as well.
    QTest::newRow("plain http service on the network")
        << QByteArray("{\"service_origin\": \"http://10.1.2.3:8080\"}") << "service_origin";
    // The text has a scheme and a slash but nothing between them, so the host is empty.
    QTest::newRow("origin without host") << QByteArray("{\"site_origin\": \"https:///\"}") << "site_origin";
    // Four characters of valid base64 decode to three bytes, far from the 32 a key needs.
    QTest::newRow("short key") << QByteArray("{\"client_config_public_key\": \"AAAA\"}")
                               << "client_config_public_key";
    QTest::newRow("key not base64") << QByteArray("{\"client_config_public_key\": \"@@@@\"}")
                                    << "client_config_public_key";
    // 33 bytes encode to 44 characters, just as 32 do, so the text length would not show the
    // mistake; the decoded length has to be checked.
    QTest::newRow("long patch key")
        << QByteArray("{\"patch\": {\"public_key\": \"@K@\"}}").replace("@K@", QByteArray(33, 'k').toBase64())
        << "patch.public_key";
    // A wrong section is named by itself, a wrong value inside it by its dotted path, as in the
    // next row.
    QTest::newRow("patch not a map") << QByteArray("{\"patch\": \"x\"}") << "patch";
    QTest::newRow("patch host not text") << QByteArray("{\"patch\": {\"cdn_host\": 1}}") << "patch.cdn_host";
    QTest::newRow("ca file not text") << QByteArray("{\"trusted_ca_file\": true}") << "trusted_ca_file";
    QTest::newRow("media origins not a list")
        << QByteArray("{\"trusted_media_origins\": \"https://a.test\"}") << "trusted_media_origins";
    QTest::newRow("media origin over http")
        << QByteArray("{\"trusted_media_origins\": [\"http://a.test\"]}") << "trusted_media_origins";
    QTest::newRow("media origin with a path")
        << QByteArray("{\"trusted_media_origins\": [\"https://a.test/media\"]}") << "trusted_media_origins";
    // A bad list entry is reported under the name of the list.
    QTest::newRow("media origin not text")
        << QByteArray("{\"trusted_media_origins\": [1]}") << "trusted_media_origins";
    QTest::newRow("login note not text") << QByteArray("{\"login_note\": 1}") << "login_note";
    // A null is not the same as a missing key: it is refused and does not take the default.
    QTest::newRow("public-web host not text") << QByteArray("{\"steam_store\": null}") << "steam_store";
  }
  void invalid() {
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = write(dir, content);
    try {
      deployment::load(path);
      // Reached only when load() did not throw; another kind of exception would escape the handler
      // and fail the test too.
      QFAIL("accepted");
    } catch (const FormatError& e) {
      // The path shows which file to mend, and the key, in double quotes, which setting.
      QVERIFY2(e.message().contains(path), qPrintable(e.message()));
      if (!named.isEmpty())
        QVERIFY2(e.message().contains(QStringLiteral("\"%1\"").arg(named)), qPrintable(e.message()));
    }
  }

  // Runs last: the process deployment is loaded once, from the file the variable names.
  void currentReadsTheNamedFile() {
    QTemporaryDir dir;
    const QString path = write(dir, "{\"site_origin\": \"https://127.0.0.1:9443\"}", "mine.json");
    // A variable that names no file is refused, never taken for the production settings.
    const QString missing = dir.filePath("missing.json");
    // The path is passed in the local encoding, as environment variables hold bytes.
    qputenv("LYRANO_DEPLOYMENT", missing.toLocal8Bit());
    try {
      deployment::current();
      QFAIL("accepted");
    } catch (const FormatError& e) {
      QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
    }
    // The failed attempt leaves nothing behind: once the variable names a real file, the next call
    // loads it.
    qputenv("LYRANO_DEPLOYMENT", path.toLocal8Bit());
    QCOMPARE(deployment::current().siteOrigin, QStringLiteral("https://127.0.0.1:9443"));
    // Setting a deployment replaces the one already loaded, and the variable is not consulted
    // again.
    deployment::setCurrent(deployment::defaults());
    QCOMPARE(deployment::current().siteOrigin, QStringLiteral("https://harbek.example"));
  }
};

QTEST_GUILESS_MAIN(DeploymentTest)
#include "tst_deployment.moc"
