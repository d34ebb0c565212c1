// "--self-check" of the real program with its real host channels and keyring.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "fake_deployment.h"
#include "fake_server.h"

namespace {
struct Run {
  int code;
  QByteArray out;
  QByteArray err;
};

Run selfCheck(const QStringList& args, const QString& deploymentFile) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Turns off only leak detection in the child; other sanitizer errors still count.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  // With an empty path the variable is left as inherited, which suits the offline run.
  if (!deploymentFile.isEmpty()) env.insert("LYRANO_DEPLOYMENT", deploymentFile);
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + "/../../bin/Lyrano", args);
  // Up to 1200 waits of 50 ms give the child about a minute. The waits are short because each one
  // blocks this thread, and with it the fake service's replies.
  bool finished = false;
  // The fake service answers on this thread's loop while the child runs.
  for (int i = 0; i < 1200 && !(finished = p.waitForFinished(50)); ++i) QCoreApplication::processEvents();
  if (!finished) p.kill();
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}
}  // namespace

class SelfCheckTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt's own option names are App's arguments too: the host hands them on uninterpreted.
  void offlinePassesWithKeysInOrder() {
    const Run run = selfCheck({"-platform", "--offline", "--self-check"}, {});
    // On failure the child's error output becomes the test's message.
    QVERIFY2(run.code == 0, run.err.constData());
    // Trimming drops the final newline, which would otherwise split off an empty second line.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    // The ordered variant keeps the keys as printed; plain nlohmann::json would sort them and hide
    // a change of order.
    const auto line = nlohmann::ordered_json::parse(lines.first().toStdString());
    std::vector<std::string> keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    const std::vector<std::string> expected = {"code_push_engine",
                                               "code_push_initialized",
                                               "patch_probe",
                                               "current_patch",
                                               "next_patch",
                                               "system_notifications_native",
                                               "macos_native_engine",
                                               "keychain_round_trip",
                                               "secure_storage",
                                               "app_data_directory",
                                               "dynamic_templates_sqlite_fts5",
                                               "public_health",
                                               "protocol",
                                               "website_password_used",
                                               "messages_sent"};
    QVERIFY(keys == expected);
    QCOMPARE(line["public_health"], "skipped_offline");
  }

  void onlineAsksTheServiceHealth_data() {
    QTest::addColumn<QByteArray>("health");
    QTest::addColumn<int>("code");
    QTest::newRow("expected protocol") << QByteArray(R"({"protocol":3,"channel_count":2})") << 0;
    // Only the protocol number differs from the row above, so it alone decides between exit codes
    // 0 and 2.
    QTest::newRow("other protocol") << QByteArray(R"({"protocol":2,"channel_count":2})") << 2;
  }
  void onlineAsksTheServiceHealth() {
    QFETCH(QByteArray, health);
    QFETCH(int, code);
    FakeServer service;
    service.on("GET", "/health", FakeReply::text(health, 200, "application/json"));
    QTemporaryDir dir;
    FakeDeployment deployment;
    deployment.serviceOrigin = service.origin();
    // The file carries the fake service's origin, and the child learns of it through
    // LYRANO_DEPLOYMENT.
    const QString file = deployment.write(dir.filePath("deployment.json"));
    const Run run = selfCheck({"--self-check"}, file);
    QCOMPARE(run.code, code);
    // Exactly one request in both rows: a wrong protocol is reported without asking again.
    QCOMPARE(service.requestsTo("/health").size(), 1);
    // A match on raw text, so the output must be compact, with no space after the colon.
    if (code == 0)
      QVERIFY(run.out.contains("\"public_health\":\"pass\""));
    else
      QVERIFY(run.err.contains("Lyrano native self-check failed: Unexpected service protocol"));
  }
};

QTEST_GUILESS_MAIN(SelfCheckTest)
#include "tst_self_check.moc"
