// The command-line tool over saved store answers: an application-details answer is parsed as the
// store's record, one in which the store found nothing fails with the parser's refusal, and one
// that cannot be read (broken, or nested too deep) fails as unreadable.
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

namespace {

struct Run {
  int status = -1;
  QString out;
  QString err;
};

Run source(const QByteArray& saved) {
  QTemporaryFile file;
  if (!file.open()) return {};
  file.write(saved);
  file.close();
  QProcess tool;
  const QString build =
      QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalPath();
  tool.start(build + QStringLiteral("/bin/lyrano-submission"),
             {QStringLiteral("source"), file.fileName(),
              QStringLiteral("https://store.steampowered.com/app/2048/")});
  if (!tool.waitForFinished(60000)) return {};
  return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
          QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

}  // namespace

class SubmissionToolTest : public QObject {
  Q_OBJECT
 private slots:
  void failedStoreAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("not found") << QByteArray(R"({"2048":{"success":false}})") << "422 ";
    QTest::newRow("empty data") << QByteArray(R"({"2048":{"success":true,"data":[]}})") << "422 ";
    // Nested far deeper than any answer may: refused whole, not copied until the stack runs out.
    QTest::newRow("200,000 levels") << QByteArray(R"({"2048":{"success":true,"data":)") +
                                           QByteArray(R"({"a":)").repeated(200000) + "1" +
                                           QByteArray(200000, '}') + "}}"
                                    << "502 店铺返回的数据无法读取";
    QTest::newRow("broken") << QByteArray(R"({"2048":{"success":)") << "502 店铺返回的数据无法读取";
  }
  void failedStoreAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, refusal);
    const Run run = source(answer);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(refusal), qPrintable(run.err));
    QCOMPARE(run.out, QString());
  }

  void storeRecord() {
    const Run run = source(R"({"2048":{"success":true,"data":{"type":"game","name":"Lantern Harbor",)"
                           R"("detailed_description":"<p>A cozy harbour game.</p>"}}})");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QStringLiteral("\"title\": \"Lantern Harbor\"")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("A cozy harbour game.")));
  }
};

QTEST_GUILESS_MAIN(SubmissionToolTest)
#include "tst_submission_tool.moc"
