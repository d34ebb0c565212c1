// Release updates against a real TLS service on loopback: the manifest rules, the offer made once
// per release, the streamed and verified download, and the installer hand-off with its clean-up.
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "core/updates/release_updates.h"
#include "fake_server.h"
#include "pages/updates/release_updates_state.h"
#include "test_await.h"
#include "test_ca.h"

// Downloads over TLS: a generous bound, as a sanitizer run under load is slow.
template <typename T>
T await(QCoro::Task<T> task) {
  // Flows that never reach the network call test::await directly instead and take its own default
  // bound.
  return test::await(std::move(task), 60000);
}

// Lets a whole FakeReply travel as a column of a QTest data table: addColumn and QFETCH both need
// the type registered. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Nothing connects to this host; it is just the origin that manifests are judged against. The port
// is spelt out and is not the https default, so a row can get it wrong by leaving it out.
const QString origin = QStringLiteral("https://updates.example:8443");
// 300024 bytes: the 8-byte ar signature, a 16-byte member name and 300000 bytes of filler. Size
// and digest in the manifests are computed from it, so its content can change freely, but
// downloadFailures_data alters index 10 and expects another byte there.
const QByteArray package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(300000, 'p');

// SHA-256 as 64 lower-case digits, the form the manifest rules ask for; the same digits in upper
// case are refused.
QByteArray hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Size and digest are taken from the bytes given, so the result agrees with that content and a
// test has to spoil a member on purpose. Version code 11 counts as newer than the running client,
// while tests pass 10 for the running version itself.
Json manifestFor(const QString& base, const QByteArray& bytes, qint64 versionCode = 11) {
  return Json{
      {"available", true},          {"platform", updates::updatePlatform},
      {"versionCode", versionCode}, {"versionName", "0.4.0"},
      {"notes", "修复若干问题"},    {"url", (base + "/releases/lyrano_0.4.0_amd64.deb").toStdString()},
      {"size", bytes.size()},       {"sha256", hex(bytes).toStdString()}};
}

// Turns the validator's exception into a yes or no. An ApiFailure with another code or text still
// counts as a refusal and leaves a warning in the log; an exception of another type passes through
// and fails the test.
bool valid(const Json& manifest, const QString& serviceOrigin = origin) {
  try {
    updates::validateClientRelease(manifest, QString::fromLatin1(updates::updatePlatform), serviceOrigin);
    return true;
  } catch (const ApiFailure& failure) {
    if (failure.code() != 400 || failure.message() != QStringLiteral("更新文件信息不完整或来源无效"))
      qWarning() << "unexpected failure" << failure.message();
    return false;
  }
}

// A view that records what it was asked and answers from a script.
class ScriptedView : public updates::UpdateView {
 public:
  // Not owned: the test keeps the AppState alive for as long as the view is in use.
  AppState* state = nullptr;
  QStringList messages;
  QStringList offers;
  // Declining is the default, so a flow that asks this view ends after the question unless a test
  // sets it otherwise.
  bool accept = false;
  AppState* appState() const override { return state; }
  void showMessage(const QString& text) override { messages << text; }
  // The strings come by value because a coroutine's reference parameters can dangle once it is
  // suspended. There is no co_await inside, so the answer is ready as soon as the call returns.
  // The second string is dropped and just the title is recorded.
  QCoro::Task<bool> offerRelease(QString title, QString) override {
    offers << title;
    co_return accept;
  }
  QCoro::Task<bool> confirm(QString, QString, QString) override { co_return accept; }
  // An empty optional means there is no downloaded file to go on with.
  QCoro::Task<std::optional<QString>> downloadRelease(Json, QString) override { co_return std::nullopt; }
};

}  // namespace

// One fake service and two temporary directories serve the whole run. initTestCase points the
// process at them once, init empties the service before each test row, and each slot then sets the
// routes it needs, runs a flow to its end with await and checks what the view, the disk and the
// service saw. The slots ending in _data supply the rows for the slot of the same name.
class ReleaseUpdatesTest : public QObject {
  Q_OBJECT
  FakeServer service;
  // Holds the AppState files as well as the directories named by freshDirectory.
  QTemporaryDir support;
  QTemporaryDir temporary;  // the system's temporary directory for this test

  // Each call gives a new AppState over the same support directory. initTestCase has set the
  // deployment by then, so the state talks to the fake service.
  std::unique_ptr<AppState> makeState() {
    AppState::Options options;
    options.supportDirectory = support.path();
    return std::make_unique<AppState>(options);
  }

  // Gives the failure back as a value, so code and message can be compared after the call.
  // ApiFailure alone is caught; a TimeoutError has to be handled inside the callable, as
  // downloadFailures does.
  template <typename F>
  ApiFailure failureOf(F&& run) {
    try {
      run();
    } catch (const ApiFailure& failure) {
      return failure;
    }
    // Code 0 marks a run that threw nothing, so comparing it with an expected 400 fails with a
    // readable difference.
    return ApiFailure(0, QStringLiteral("no failure"));
  }

  // Makes up a name and creates nothing: the download gets a path that does not exist yet. The
  // nonce keeps rows apart.
  QString freshDirectory() { return support.path() + "/download-" + api::nonce(); }

 private Q_SLOTS:
  void initTestCase() {
    // On Unix Qt takes the temporary directory from TMPDIR. With it redirected, the search for
    // leftovers at the end of installerHandOff sees this run's directories and not those of other
    // programs.
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    // Stops here if the redirection did not take hold. QDir::tempPath returns a cleaned path, so
    // the expected one is cleaned too.
    QCOMPARE(QDir::tempPath(), QDir::cleanPath(temporary.path()));
    Deployment deployment = deployment::defaults();
    // The client must both reach the loopback service and accept its certificate, hence the origin
    // and the test CA together. The setting is process-wide and made once, before a test runs a
    // flow.
    deployment.serviceOrigin = service.origin();
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(deployment);
  }
  // Runs before each row of each test. Without it a route from an earlier row could answer a later
  // one, and the checks for an empty request list would count old requests.
  void init() {
    service.clearRoutes();
    service.clearRequests();
  }

  // Each row changes at most one member of an otherwise valid manifest, so a refusal can be put
  // down to that member. The serviceOrigin column serves twice: manifestFor builds the URL from it
  // and the validator compares with it.
  void manifestRules_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");  // JSON text; empty: the member is removed
    QTest::addColumn<QString>("serviceOrigin");
    QTest::addColumn<bool>("accepted");
    const QString base = origin;
    QTest::newRow("as published") << ""
                                  << "" << base << true;
    // The inner quotes belong to the JSON text, so this parses to the string "12" and not to a
    // number. Digits in a string are accepted; the word "eleven" below is not.
    QTest::newRow("version code as text") << "versionCode"
                                          << "\"12\"" << base << true;
    QTest::newRow("size as text") << "size"
                                  << "\"1024\"" << base << true;
    QTest::newRow("other platform") << "platform"
                                    << "\"macos-arm64-x\"" << base << false;
    QTest::newRow("platform missing") << "platform"
                                      << "" << base << false;
    QTest::newRow("version code 0") << "versionCode"
                                    << "0" << base << false;
    QTest::newRow("version code not a number") << "versionCode"
                                               << "\"eleven\"" << base << false;
    QTest::newRow("version name of two parts") << "versionName"
                                               << "\"0.4\"" << base << false;
    QTest::newRow("version name of four parts") << "versionName"
                                                << "\"0.4.0.1\"" << base << false;
    QTest::newRow("version name with a v") << "versionName"
                                           << "\"v0.4.0\"" << base << false;
    // The doubled backslash leaves a JSON escape, so the parsed value ends in a real line feed.
    // This catches a pattern that ends in a dollar sign, which also matches just before a final
    // line feed.
    QTest::newRow("version name with a line end") << "versionName"
                                                  << "\"0.4.0\\n\"" << base << false;
    QTest::newRow("other host") << "url"
                                << "\"https://evil.example:8443/releases/a.deb\"" << base << false;
    // Without a port an https URL means 443, which differs from the service's 8443.
    QTest::newRow("other port") << "url"
                                << "\"https://updates.example/releases/a.deb\"" << base << false;
    QTest::newRow("http under https") << "url"
                                      << "\"http://updates.example:8443/releases/a.deb\"" << base << false;
    QTest::newRow("http under http") << "url"
                                     << "\"http://updates.example/releases/a.deb\""
                                     << "http://updates.example" << true;
    // The scheme has to agree in both directions: https is no more welcome under an http service
    // than http is under an https one.
    QTest::newRow("https under http") << "url"
                                      << "\"https://updates.example/releases/a.deb\""
                                      << "http://updates.example" << false;
    // Port 80 is what http means without a port, so this is the same origin although the two texts
    // differ.
    QTest::newRow("default port spelt out") << "url"
                                            << "\"http://updates.example:80/releases/a.deb\""
                                            << "http://updates.example" << true;
    QTest::newRow("query") << "url"
                           << "\"https://updates.example:8443/releases/a.deb?x=1\"" << base << false;
    // A lone question mark is a query that is present but empty. A test for empty query text would
    // let it through, so presence is what has to be checked.
    QTest::newRow("empty query") << "url"
                                 << "\"https://updates.example:8443/releases/a.deb?\"" << base << false;
    QTest::newRow("fragment") << "url"
                              << "\"https://updates.example:8443/releases/a.deb#top\"" << base << false;
    QTest::newRow("user information")
        << "url"
        << "\"https://me@updates.example:8443/releases/a.deb\"" << base << false;
    // As with the empty query: the user name is empty, yet the separator is there.
    QTest::newRow("empty user information")
        << "url"
        << "\"https://@updates.example:8443/releases/a.deb\"" << base << false;
    QTest::newRow("zip") << "url"
                         << "\"https://updates.example:8443/releases/a.zip\"" << base << false;
    QTest::newRow("other platform's package")
        << "url"
        << "\"https://updates.example:8443/releases/a.pkg\"" << base << false;
    QTest::newRow("outside releases") << "url"
                                      << "\"https://updates.example:8443/files/a.deb\"" << base << false;
    QTest::newRow("nested folder") << "url"
                                   << "\"https://updates.example:8443/releases/x/a.deb\"" << base << false;
    // Decoded, this path would be releases/x/a.deb, the nested folder refused in the row above.
    // The escape must not hide the extra level.
    QTest::newRow("escaped slash") << "url"
                                   << "\"https://updates.example:8443/releases/x%2Fa.deb\"" << base << false;
    QTest::newRow("ftp") << "url"
                         << "\"ftp://updates.example:8443/releases/a.deb\"" << base << false;
    QTest::newRow("size 0") << "size"
                            << "0" << base << false;
    // 167772160 is 160 × 1024 × 1024. The limit itself is allowed and the next row, one byte more,
    // is not.
    QTest::newRow("size at the cap") << "size"
                                     << "167772160" << base << true;
    QTest::newRow("size over the cap") << "size"
                                       << "167772161" << base << false;
    // The length of 64 is right here and just the case is wrong; the next row has the right case
    // and is one digit short.
    QTest::newRow("digest in upper case")
        << "sha256" << QString("\"%1\"").arg(QString(64, 'A')) << base << false;
    QTest::newRow("digest too short") << "sha256" << QString("\"%1\"").arg(QString(63, 'a')) << base << false;
    QTest::newRow("digest missing") << "sha256"
                                    << "" << base << false;
  }
  void manifestRules() {
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, serviceOrigin);
    QFETCH(bool, accepted);
    Json manifest = manifestFor(serviceOrigin, package);
    // An empty member name leaves the manifest as built. An empty value erases the member, which
    // cannot be confused with an empty JSON string, as that would be written as two quotes.
    if (!member.isEmpty()) {
      if (value.isEmpty())
        manifest.erase(member.toStdString());
      else
        manifest[member.toStdString()] = Json::parse(value.toStdString());
    }
    QCOMPARE(valid(manifest, serviceOrigin), accepted);
  }

  // Each release is offered once; the list keeps the newest 20 keys, so an old one comes back.
  void offeredOnceWithinTheCap() {
    Preferences preferences;
    SettingsSection settings(preferences, "updateOffers");
    // The number 7 is not a valid key. The read after the next call shows that it is dropped while
    // the older string key stays in front.
    settings.write(Json::array({7, "linux-x86_64:3"}));
    QVERIFY(updates::rememberOffer(settings, "linux-x86_64:11"));
    QCOMPARE(settings.read(), Json::array({"linux-x86_64:3", "linux-x86_64:11"}));
    QVERIFY(!updates::rememberOffer(settings, "linux-x86_64:11"));
    // Codes 12 to 30 add 19 keys to the two already there, which makes 21. The cap of 20 pushes
    // out the oldest, code 3, so code 11 is now in front.
    for (int code = 12; code < 31; ++code)
      QVERIFY(updates::rememberOffer(settings, QString("linux-x86_64:%1").arg(code)));
    QCOMPARE(settings.read().size(), std::size_t(20));
    QCOMPARE(settings.read().front(), Json("linux-x86_64:11"));
    // Code 31 pushes out code 11, which is therefore taken as new on the next line and goes to the
    // back of the list.
    QVERIFY(updates::rememberOffer(settings, "linux-x86_64:31"));
    QVERIFY(updates::rememberOffer(settings, "linux-x86_64:11"));
    QCOMPARE(settings.read().back(), Json("linux-x86_64:11"));
  }

  void startupOfferThroughTheService() {
    auto state = makeState();
    ScriptedView view;
    view.state = state.get();
    service.on("GET", updates::updateManifestPath, FakeReply::json(manifestFor(service.origin(), package)));
    // The view declines, yet the key is stored: being asked is what counts, not the answer.
    await(updates::offerStartupUpdate(&view, state.get()));
    QCOMPARE(view.offers, QStringList{"发现新版本 0.4.0"});
    QCOMPARE(SettingsSection(state->preferences(), "updateOffers").read(), Json::array({"linux-x86_64:11"}));
    // The manifest is fetched without credentials.
    QVERIFY(!service.lastRequest().hasHeader("authorization"));
    // The service still serves the same release, so the stored key is what keeps the second run
    // silent.
    await(updates::offerStartupUpdate(&view, state.get()));
    QCOMPARE(view.offers.size(), 1);

    // The running version and a broken manifest are never offered.
    service.on("GET", updates::updateManifestPath,
               FakeReply::json(manifestFor(service.origin(), package, 10)));
    // Setting the route again replaced the earlier answer. Version code 10 is the running one, so
    // there is nothing to offer.
    await(updates::offerStartupUpdate(&view, state.get()));
    Json broken = manifestFor(service.origin(), package, 13);
    // Code 13 is new and has no stored key, so the foreign host is the sole reason left for
    // refusing it.
    broken["url"] = "https://elsewhere.example/releases/a.deb";
    service.on("GET", updates::updateManifestPath, FakeReply::json(broken));
    // The startup check passes the validation failure on to its caller. It must come before the
    // offer and before the key is stored, or the two counts below would have grown.
    QCOMPARE(failureOf([&] { await(updates::offerStartupUpdate(&view, state.get())); }).code(), 400);
    QCOMPARE(view.offers.size(), 1);
    QCOMPARE(SettingsSection(state->preferences(), "updateOffers").read().size(), std::size_t(1));
  }

  void manualCheckMessages() {
    auto state = makeState();
    ScriptedView view;
    view.state = state.get();
    // The flag is the text "true" and not a boolean, and that counts as no release available. No
    // further member is needed for this answer.
    service.on("GET", updates::updateManifestPath, FakeReply::json(Json{{"available", "true"}}));
    await(updates::checkClientUpdate(&view));
    service.on("GET", updates::updateManifestPath,
               FakeReply::json(manifestFor(service.origin(), package, 10)));
    await(updates::checkClientUpdate(&view));
    // The second message names the running version 0.3.5, not the 0.4.0 in the manifest that was
    // served.
    QCOMPARE(view.messages, (QStringList{"当前没有可用的新版本", "已经是最新版本 0.3.5"}));
  }

  void downloadVerifies() {
    service.on("GET", "/releases/lyrano_0.4.0_amd64.deb",
               FakeReply::text(package, 200, "application/vnd.debian.binary-package"));
    const QString dir = freshDirectory();
    QList<double> seen;
    // The file takes its name from the last part of the manifest's URL and is placed in the
    // directory given.
    const QString file = await(updates::downloadVerifiedRelease(manifestFor(service.origin(), package), dir,
                                                                [&](double p) { seen << p; }));
    QCOMPARE(file, dir + "/lyrano_0.4.0_amd64.deb");
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), package);
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), 1.0);
    // Progress may repeat a value but never falls, so a progress bar does not jump back.
    for (qsizetype i = 1; i < seen.size(); ++i) QVERIFY(seen[i] >= seen[i - 1]);
    // A compressed reply would have another length and digest than the manifest states, so the
    // request must rule out content encoding.
    QCOMPARE(service.lastRequest().header("accept-encoding"), QByteArray("identity"));
    // Throws on a mismatch, so returning at all is the check.
    updates::verifyReleaseFile(file, manifestFor(service.origin(), package));
    // Data is gathered under the .part name; it must be gone once the final name exists.
    QVERIFY(!QFile::exists(file + ".part"));
    QDir(dir).removeRecursively();
  }

  void downloadFailures_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<int>("code");  // 0: not an ApiFailure (network or time-out)
    QTest::addColumn<QString>("message");
    // The first chunk alone already has the full size, so the extra byte arrives when the download
    // could look complete. The stated reply carries the same surplus in a single body.
    FakeReply longer;
    longer.chunks = {package, QByteArray("x")};
    FakeReply stated = FakeReply::text(package + "x", 200, "application/octet-stream");
    QByteArray wrong = package;
    // Index 10 is the b of debian-binary. The length and the ar signature stay right, so the
    // digest alone can tell the difference.
    wrong[10] = 'X';
    // 1000 bytes, then a pause of 2000 ms, far longer than the 300 ms that the test allows between
    // chunks for this row.
    FakeReply stalled;
    stalled.chunks = {package.left(1000), package.mid(1000)};
    stalled.chunkDelayMs = 2000;
    // The redirect is not followed: its own status 302 comes back as the failure code.
    QTest::newRow("redirect") << FakeReply::redirect("/releases/other.deb") << 302
                              << "下载暂时不可用，请稍后重试";
    QTest::newRow("missing") << FakeReply::text("no", 404) << 404 << "下载暂时不可用，请稍后重试";
    QTest::newRow("stated length") << stated << 400 << "更新文件大小不匹配";
    QTest::newRow("one byte more") << longer << 400 << "更新文件大小不匹配";
    QTest::newRow("wrong digest") << FakeReply::text(wrong, 200, "application/octet-stream") << 400
                                  << "更新包校验失败，未安装更新，请重新下载";
    QTest::newRow("stalled") << stalled << 0 << "";
  }
  void downloadFailures() {
    QFETCH(FakeReply, reply);
    QFETCH(int, code);
    QFETCH(QString, message);
    service.on("GET", "/releases/lyrano_0.4.0_amd64.deb", reply);
    const QString dir = freshDirectory();
    // Only the stall meets a short wait between chunks; the others keep the real one, which a
    // loaded machine never exceeds.
    updates::DownloadTimeouts quick;
    if (code == 0) quick.chunk = std::chrono::milliseconds(300);
    bool timedOut = false;
    // Two layers, because the outcomes differ in type: the inner catch notes a time-out, and
    // failureOf keeps an ApiFailure. After a time-out the failure is just the code 0 placeholder,
    // so it is not compared.
    const ApiFailure failure = failureOf([&] {
      try {
        await(updates::downloadVerifiedRelease(manifestFor(service.origin(), package), dir, {}, quick));
      } catch (const TimeoutError&) {
        timedOut = true;
      }
    });
    if (code == 0) {
      QVERIFY(timedOut);
    } else {
      QCOMPARE(failure.code(), code);
      QCOMPARE(failure.message(), message);
    }
    // No partial file may stay behind either. A directory that is missing altogether also gives an
    // empty list.
    QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
    QDir(dir).removeRecursively();
  }

  // The view goes in the same turn as the user's answer: the flow ends as "no", downloads
  // nothing and never goes on into the view being torn down.
  void viewGoneRightAfterTheAnswer() {
    service.clearRequests();
    auto* controller = new ReleaseUpdatesState;
    // With the manifest handed in, nothing is fetched first. A QCoro task starts at once, so the
    // flow has already run up to its question when the call returns.
    auto flow =
        updates::checkClientUpdate(controller, nullptr, false, manifestFor(service.origin(), package));
    QVERIFY(controller->confirmOpen());
    controller->answerConfirm(true);
    // No event loop runs between the answer and this delete, so whatever the flow left queued
    // finds the view gone.
    delete controller;
    // Ending normally is part of the check: a flow still waiting for the deleted view would run
    // into the time-out.
    test::await(std::move(flow));
    QVERIFY(service.requests().isEmpty());
  }

  // A second check while the first one's question is open stops at once; the first goes on.
  void secondFlowDoesNotTakeOverTheQuestion() {
    service.clearRequests();
    ReleaseUpdatesState controller;
    const Json release = manifestFor(service.origin(), package);
    auto first = updates::checkClientUpdate(&controller, nullptr, false, release);
    QVERIFY(controller.confirmOpen());
    // This returns while the first question is still unanswered, so the second flow cannot have
    // been waiting for it.
    test::await(updates::checkClientUpdate(&controller, nullptr, false, release));
    QVERIFY(controller.confirmOpen());
    controller.answerConfirm(false);
    test::await(std::move(first));
    QVERIFY(!controller.confirmOpen());
    QVERIFY(service.requests().isEmpty());
  }

  void verifyFileRefusesOtherContent() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.deb");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte short of the manifest's size. The refusal carries the digest message, not the size
    // message that the download gives.
    file.write(package.left(package.size() - 1));
    // Closing flushes the buffered bytes; the check reopens the file by its path.
    file.close();
    const ApiFailure failure =
        failureOf([&] { updates::verifyReleaseFile(path, manifestFor(origin, package)); });
    QCOMPARE(failure.code(), 400);
    QCOMPARE(failure.message(), QStringLiteral("更新包校验失败，未安装更新，请重新下载"));
  }

  // Through the page's controller: the progress dialog, the installer's exit status and the
  // download directory, which never outlives the installer or a failed download.
  void installerHandOff_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("served");
    // The exit code matters just for the rows that are served. In the last row the installer is
    // not reached, so its 0 has no effect.
    QTest::newRow("installer opened") << 0 << true;
    QTest::newRow("installer failed") << 1 << true;
    QTest::newRow("download failed") << 0 << false;
  }
  void installerHandOff() {
    QFETCH(int, exitCode);
    QFETCH(bool, served);
    service.on("GET", "/releases/lyrano_0.4.0_amd64.deb",
               served ? FakeReply::text(package, 200, "application/octet-stream") : FakeReply::text("", 503));
    ReleaseUpdatesState controller;
    QStringList messages;
    connect(&controller, &ReleaseUpdatesState::message, this, [&](const QString& text) { messages << text; });
    QString handed;
    QByteArray handedBytes;
    // The hook is shared by the whole process. The replacement below refers to locals of this
    // function, so the original is put back as soon as the flow has ended.
    const updates::Installer original = updates::installer();
    updates::installer() = [&](QString path) -> QCoro::Task<int> {
      handed = path;
      QFile file(path);
      // The content is read while the installer runs, because after a failed exit the directory is
      // gone by the time the test looks.
      if (file.open(QIODevice::ReadOnly)) handedBytes = file.readAll();
      co_return exitCode;
    };
    // With true as the third argument the flow comes to the download dialog without a question;
    // the tests above pass false and have to answer one first.
    auto flow =
        updates::checkClientUpdate(&controller, nullptr, true, manifestFor(service.origin(), package));
    QTRY_VERIFY_WITH_TIMEOUT(controller.download(), 30000);
    DownloadUpdateState* dialog = controller.download();
    QCOMPARE(dialog->progressText(), QStringLiteral("0% · 下载完成后校验安装包"));
    dialog->close();  // no effect while the download runs
    dialog->start();
    std::optional<ApiFailure> failure;
    // A failed download keeps the dialog open with the reason in it. The flow goes on once the
    // dialog is closed, and then ends without an exception.
    if (!served) {
      QTRY_VERIFY_WITH_TIMEOUT(dialog->failed(), 30000);
      QCOMPARE(dialog->progressText(), QStringLiteral("下载暂时不可用，请稍后重试"));
      dialog->close();
    }
    try {
      await(std::move(flow));
    } catch (const ApiFailure& e) {
      failure = e;
    }
    updates::installer() = original;
    // The dialog belongs to the flow, so the pointer taken above must not be used from here on.
    QVERIFY(!controller.download());
    if (!served) {
      QVERIFY(handed.isEmpty());
      QVERIFY(!failure);
    } else {
      // This prefix is what the search for leftovers at the end matches.
      QVERIFY(handed.contains("/lyrano-update-"));
      QCOMPARE(handedBytes, package);
      if (exitCode == 0) {
        QVERIFY(!failure);
        QCOMPARE(messages, QStringList{"更新安装器已打开，安装完成后重新打开岚帆。"});
      } else {
        QVERIFY(failure);
        // The installer's exit code 1 does not reach the user; it becomes a failure with code 500
        // and a general message.
        QCOMPARE(failure->code(), 500);
        QCOMPARE(failure->message(), QStringLiteral("无法打开系统安装程序，请稍后重试"));
      }
      // Handed off, the package stays for the installer until the client quits.
      QCOMPARE(QFileInfo::exists(QFileInfo(handed).path()), exitCode == 0);
      // After a failed exit there is nothing left to remove, and the call must cope with that too.
      updates::removeHandedOffPackages();
      QVERIFY(!QFileInfo::exists(QFileInfo(handed).path()));
    }
    // Holds for all three rows: opened, failed and never downloaded.
    QCOMPARE(QDir(QDir::tempPath()).entryList({"lyrano-update-*"}, QDir::Dirs), QStringList());
  }
};

QTEST_GUILESS_MAIN(ReleaseUpdatesTest)
#include "tst_release_updates.moc"
