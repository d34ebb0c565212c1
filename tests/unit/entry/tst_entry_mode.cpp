/*
 * Checks how command-line arguments select a run mode, its target and the two flags for patch
 * download and offline use. Each row is passed to entry::chooseMode and all four results are
 * compared, so a row also proves that the flags it does not name stay off. Arguments that fit no
 * form give a normal run, not an error.
 */
#include <QtTest>

#include "entry.h"

using entry::Mode;
Q_DECLARE_METATYPE(Mode::Kind)

class EntryModeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void choose_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Mode::Kind>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("downloadPatch");
    QTest::addColumn<bool>("offline");
    using K = Mode::Kind;
    QTest::newRow("none") << QStringList{} << K::Normal << "" << false << false;
    QTest::newRow("image check") << QStringList{"--image-self-check", "/tmp/a.avif"} << K::ImageCheck
                                 << "/tmp/a.avif" << false << false;
    // The switch needs a value after it; alone it is ignored.
    QTest::newRow("image switch alone")
        << QStringList{"--image-self-check"} << K::Normal << "" << false << false;
    // With exactly two arguments the second is taken as the target even if it is itself a switch,
    // so --self-check does not win here.
    QTest::newRow("two-argument form first") << QStringList{"--video-self-check", "--self-check"}
                                             << K::VideoCheck << "--self-check" << false << false;
    QTest::newRow("stream") << QStringList{"--video-stream-self-check", "https://v.example/x"}
                            << K::VideoStreamCheck << "https://v.example/x" << false << false;
    QTest::newRow("preview") << QStringList{"--video-preview-self-check", "clip.mp4"} << K::VideoPreviewCheck
                             << "clip.mp4" << false << false;
    // Outside the two-argument form, --self-check and --offline count at any position and the
    // unknown x is skipped.
    QTest::newRow("three args offline")
        << QStringList{"x", "--offline", "--self-check"} << K::SelfCheck << "" << false << true;
    QTest::newRow("download patch") << QStringList{"--download-patch", "--self-check"} << K::SelfCheck << ""
                                    << true << false;
    // A third argument rules out the two-argument form, and without --self-check nothing else
    // applies.
    QTest::newRow("video check with extra")
        << QStringList{"--video-self-check", "a.mp4", "b"} << K::Normal << "" << false << false;
    // Three arguments again, but now --self-check is among them and decides; the image path is not
    // kept as a target.
    QTest::newRow("three with self-check")
        << QStringList{"--image-self-check", "a", "--self-check"} << K::SelfCheck << "" << false << false;
    QTest::newRow("unknown") << QStringList{"--help"} << K::Normal << "" << false << false;
    // Two arguments, but --offline takes no value, so both switches count.
    QTest::newRow("switch as value") << QStringList{"--offline", "--self-check"} << K::SelfCheck << ""
                                     << false << true;
  }
  void choose() {
    QFETCH(QStringList, args);
    QFETCH(Mode::Kind, kind);
    QFETCH(QString, target);
    QFETCH(bool, downloadPatch);
    QFETCH(bool, offline);
    const Mode mode = entry::chooseMode(args);
    QCOMPARE(mode.kind, kind);
    QCOMPARE(mode.target, target);
    QCOMPARE(mode.downloadPatch, downloadPatch);
    QCOMPARE(mode.offline, offline);
  }
};

QTEST_GUILESS_MAIN(EntryModeTest)
#include "tst_entry_mode.moc"
