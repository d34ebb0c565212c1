// ./dev demo's script, run as a new user would: from a build tree that has never run the demo,
// with a screenshot, which must show the login page rather than the start-up spinner.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class DemoRun : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void screenshotOfAFreshTreeIsTheLoginPage();
};

namespace {

// The area of the screenshot that is not the bare (black) X screen: the client's window.
QRect windowArea(const QImage& shot) {
  QRect area;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2)
      if ((shot.pixel(x, y) & 0xFFFFFF) != 0) area |= QRect(x, y, 1, 1);
  return area;
}

// Share of the pixels of a rectangle in the hero panel's lilac-to-pink colours.
double heroShare(const QImage& shot, const QRect& rect) {
  int hits = 0;
  int total = 0;
  for (int y = rect.top(); y <= rect.bottom(); y += 3)
    for (int x = rect.left(); x <= rect.right(); x += 3) {
      const QColor colour = QColor::fromRgb(shot.pixel(x, y));
      const int hue = colour.hslHue();
      // The page background (#F8F7FC) is nearly grey; the hero's palest stop (#EBC9DF) is not.
      if (hue >= 250 && hue <= 345 && colour.hsvSaturation() > 25 && colour.lightness() > 120) ++hits;
      ++total;
    }
  return total ? double(hits) / total : 0;
}

}  // namespace

void DemoRun::screenshotOfAFreshTreeIsTheLoginPage() {
  const QString source = qEnvironmentVariable("LYRANO_SOURCE_DIR");
  QVERIFY2(!source.isEmpty(), "LYRANO_SOURCE_DIR is not set");
  const QString build =
      QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalPath();

  // A tree of its own: the programs of this build, and no demo-home yet.
  QTemporaryDir tree;
  QVERIFY(tree.isValid());
  QVERIFY(QFile::link(build + QStringLiteral("/bin"), tree.filePath(QStringLiteral("bin"))));
  QVERIFY(!QFileInfo::exists(tree.filePath(QStringLiteral("demo-home"))));
  const QString shotPath = tree.filePath(QStringLiteral("shot.png"));

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:detect_odr_violation=0"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("LYRANO_DEMO_SCREEN"));
  run.setProcessEnvironment(env);
  run.start(source + QStringLiteral("/tools/demo/run"),
            {tree.path(), QStringLiteral("--screenshot"), shotPath});
  QVERIFY(run.waitForStarted());
  QVERIFY2(run.waitForFinished(240000), "the demo script did not finish");
  const QString errors = QString::fromUtf8(run.readAllStandardError());
  QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(errors));

  // The client was stopped, not left to lose its X server.
  QVERIFY2(!errors.contains(QStringLiteral("I/O error")), qPrintable(errors));
  QVERIFY2(errors.contains(QStringLiteral("screenshot of the login page")), qPrintable(errors));

  QImage shot(shotPath);
  QVERIFY2(!shot.isNull(), "no screenshot");
  const QRect window = windowArea(shot);
  QVERIFY2(window.width() >= 1000 && window.height() >= 600, "no client window in the screenshot");
  // The left half is the hero panel; the spinner page would be the bare background.
  const QRect left(window.left() + 40, window.top() + 40, window.width() / 2 - 80, window.height() - 80);
  const double share = heroShare(shot, left);
  QVERIFY2(share > 0.6, qPrintable(QStringLiteral("hero colours cover %1 of the left half").arg(share)));
  const QRect right(window.center().x() + 40, window.top() + 40, window.width() / 2 - 80,
                    window.height() - 80);
  QVERIFY2(heroShare(shot, right) < 0.2, "the form half is not the form");
}

QTEST_GUILESS_MAIN(DemoRun)
#include "tst_demo_run.moc"
