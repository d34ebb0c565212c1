// The image and video checks, run as users run them: the real Lyrano binary on files made by the
// real tools.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "base/json.h"

namespace {

// A code of -1 stands for a run that did not start, timed out or crashed, so it never matches the
// 0 or 1 the tests expect.
struct Outcome {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

// The build's bin/Lyrano, found from the test program's own folder (<build>/tests or <build>/tests/bin).
QString lyrano() {
  const QDir here(QCoreApplication::applicationDirPath());
  for (const char* relative : {"../bin/Lyrano", "../../bin/Lyrano"}) {
    // canonicalFilePath is empty for a path that does not exist, which is how a wrong candidate is
    // passed over.
    const QString candidate = QFileInfo(here.filePath(QLatin1String(relative))).canonicalFilePath();
    if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable()) return candidate;
  }
  // Nothing was found, but a path is still returned so that initTestCase can print where the
  // program was expected.
  return here.filePath(QStringLiteral("../bin/Lyrano"));
}

// `display`: run under a private X server (the video needs OpenGL); else the offscreen platform.
Outcome runLyrano(const QStringList& arguments, bool display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Replaces inherited sanitizer options. In a sanitized build, a leak report at exit would change
  // the exit code the tests compare.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:detect_odr_violation=0"));
  // An inherited choice of Qt Quick renderer would otherwise decide how the program draws.
  env.remove(QStringLiteral("QT_QUICK_BACKEND"));
  QProcess process;
  if (display) {
    // Inherited values could send the program to the offscreen platform or to the user's own
    // screen; xvfb-run sets DISPLAY for its server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    // With -a, xvfb-run picks a free server number, so runs side by side do not collide.
    process.start(QStringLiteral("xvfb-run"), QStringList{QStringLiteral("-a"), lyrano()} + arguments);
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(lyrano(), arguments);
  }
  Outcome outcome;
  // Also false when the program could not be started. After two minutes the process is killed and
  // then waited for, so that QProcess is not destroyed while it still runs.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return outcome;
  }
  // After a crash exitCode means nothing, so the exit status decides first.
  outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.out = process.readAllStandardOutput();
  outcome.err = process.readAllStandardError();
  return outcome;
}

// Gives the keys in iteration order. The tests compare with lists that are not alphabetical, so
// they also fix the order of the printed fields, which needs a Json that keeps insertion order.
QStringList keysOf(const Json& object) {
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

// Looks the program up in PATH; tests skip themselves when a tool they need is absent.
bool tool(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Runs a tool to its end and prints its merged output only on failure, so a test that stops here
// shows the tool's own message.
bool make(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // The wait has to come first: exit status and code are meaningful only once the process has
  // ended.
  const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0;
  if (!ok) qWarning().noquote() << program << "failed:" << process.readAll();
  return ok;
}

}  // namespace

class SelfCheckMediaTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    // A failure here stops the whole class, so a missing binary is reported once with its path,
    // not by each test in turn.
    QVERIFY2(QFileInfo(lyrano()).isExecutable(), qPrintable(lyrano()));
  }

  void imageCheck_data() {
    QTest::addColumn<int>("frames");
    QTest::newRow("still") << 1;
    QTest::newRow("animation") << 3;
  }
  void imageCheck() {
    QFETCH(int, frames);
    if (!tool(QStringLiteral("avifenc"))) QSKIP("avifenc (libavif-bin) is not installed");
    // Speed 10 is the encoder's fastest setting; the checks look at size and frame count, not at
    // quality.
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("10")};
    if (frames > 1) arguments << QStringLiteral("--fps") << QStringLiteral("10");
    for (int i = 0; i < frames; ++i) {
      QImage image(96, 54, QImage::Format_RGB32);
      // Hues 0, 100 and 200 make the three pictures of the animation clearly different.
      image.fill(QColor::fromHsv(i * 100, 200, 220));
      const QString png = dir.filePath(QStringLiteral("f%1-%2.png").arg(frames).arg(i));
      QVERIFY(image.save(png));
      arguments << png;
    }
    const QString avif = dir.filePath(QStringLiteral("check-%1.avif").arg(frames));
    // The output path is appended in place and must come last, after the input pictures.
    QVERIFY(make(QStringLiteral("avifenc"), arguments << avif));

    const Outcome run = runLyrano({QStringLiteral("--image-self-check"), avif}, false);
    QVERIFY2(run.code == 0, run.err.constData());
    // Standard output must be exactly one line of JSON, so any stray message printed there fails
    // the test.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const Json line = Json::parse(lines[0].toStdString());
    QCOMPARE(keysOf(line), (QStringList{"avif_decoded", "width", "height", "frames"}));
    QCOMPARE(line["avif_decoded"], Json(true));
    QCOMPARE(line["width"].get<int>(), 96);
    QCOMPARE(line["height"].get<int>(), 54);
    QCOMPARE(line["frames"].get<int>(), frames);
  }

  // A file that is absent or is no AVIF gives FormatError. One that begins as AVIF but breaks off
  // gives DecoderError.
  void imageCheckRefuses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("png") << QStringLiteral("plain.png") << QByteArray("FormatError");
    QTest::newRow("missing file") << QStringLiteral("absent.avif") << QByteArray("FormatError");
    QTest::newRow("truncated avif") << QStringLiteral("truncated.avif") << QByteArray("DecoderError");
  }
  void imageCheckRefuses() {
    QFETCH(QString, name);
    QFETCH(QByteArray, kind);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Saved for every row, as it is both the input of the "png" row and the source of the
    // truncated AVIF.
    QVERIFY(image.save(dir.filePath(QStringLiteral("plain.png"))));
    if (name == QLatin1String("truncated.avif")) {
      if (!tool(QStringLiteral("avifenc"))) QSKIP("avifenc (libavif-bin) is not installed");
      const QString whole = dir.filePath(QStringLiteral("whole.avif"));
      QVERIFY(make(QStringLiteral("avifenc"), {QStringLiteral("-s"), QStringLiteral("10"),
                                               dir.filePath(QStringLiteral("plain.png")), whole}));
      QFile in(whole);
      QVERIFY(in.open(QIODevice::ReadOnly));
      const QByteArray bytes = in.readAll();
      // Closed at the end of this block, so the half file is completely written before the program
      // opens it.
      QFile out(dir.filePath(name));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(bytes.left(bytes.size() / 2));
    }
    const Outcome run = runLyrano({QStringLiteral("--image-self-check"), dir.filePath(name)}, false);
    QCOMPARE(run.code, 1);
    // A refusal prints nothing on standard output, so a caller reading it never finds half a
    // result.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("AVIF check failed: " + kind + "\n"), run.err.constData());
  }

  void videoCheck() {
    if (!tool(QStringLiteral("ffmpeg")) || !tool(QStringLiteral("xvfb-run")))
      QSKIP("ffmpeg and xvfb-run are needed");
    const QString clip = dir.filePath(QStringLiteral("synthetic.mp4"));
    // ffmpeg generates the picture itself: 2 seconds at 25 frames a second, 320 by 180, so no
    // sample file is needed. The 320 returns below as decoded_width.
    QVERIFY(make(QStringLiteral("ffmpeg"),
                 {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2",
                  "-pix_fmt", "yuv420p", clip}));
    const Outcome run = runLyrano({QStringLiteral("--video-self-check"), clip}, true);
    QVERIFY2(run.code == 0, run.err.constData());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const Json line = Json::parse(lines[0].toStdString());
    QCOMPARE(keysOf(line), (QStringList{"native_video_texture", "first_frame_rendered", "decoded_width",
                                        "volume", "play_pause_seek", "browser_used", "synthetic_only"}));
    QCOMPARE(line["native_video_texture"], Json("pass"));
    QCOMPARE(line["first_frame_rendered"], Json(true));
    QCOMPARE(line["decoded_width"].get<int>(), 320);
    QCOMPARE(line["volume"].get<double>(), 0.0);
    QCOMPARE(line["play_pause_seek"], Json(true));
    QCOMPARE(line["browser_used"], Json(false));
    QCOMPARE(line["synthetic_only"], Json(true));
  }

  void videoCheckRefuses_data() {
    QTest::addColumn<QString>("name");
    // Both suffix rows use files that exist, so they are refused for their names; the match is
    // case-sensitive.
    QTest::newRow("not .mp4") << QStringLiteral("synthetic.mov");
    QTest::newRow("upper-case suffix") << QStringLiteral("synthetic.MP4");
    QTest::newRow("missing") << QStringLiteral("absent.mp4");
  }
  void videoCheckRefuses() {
    QFETCH(QString, name);
    const QString path = dir.filePath(name);
    // The "missing" row has to stay without a file.
    if (!name.startsWith(QLatin1String("absent"))) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not looked at");
    }
    // Refused before any player or window is needed: the offscreen platform serves.
    const Outcome run = runLyrano({QStringLiteral("--video-self-check"), path}, false);
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("Native video check failed: CheckFailed\n"), run.err.constData());
  }

  // The inline video's preview: paused and muted on its first frame, released off screen, prepared
  // again on return. A clip of another width is refused at the paused-and-muted step.
  void previewCheck_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("320 wide passes") << 320;
    QTest::newRow("640 wide is refused") << 640;
  }
  void previewCheck() {
    QFETCH(int, width);
    if (!tool(QStringLiteral("ffmpeg")) || !tool(QStringLiteral("xvfb-run")))
      QSKIP("ffmpeg and xvfb-run are needed");
    const QString clip = dir.filePath(QStringLiteral("preview-%1.mp4").arg(width));
    // The height keeps 16:9 in whole numbers: 320 gives 180 and 640 gives 360.
    const QString size = QStringLiteral("testsrc=size=%1x%2:rate=25").arg(width).arg(width * 9 / 16);
    QVERIFY(make(QStringLiteral("ffmpeg"), {"-y", "-loglevel", "error", "-f", "lavfi", "-i", size, "-t", "4",
                                            "-pix_fmt", "yuv420p", clip}));
    const Outcome run = runLyrano({QStringLiteral("--video-preview-self-check"), clip}, true);
    // The refused width ends here. Two messages are expected, the step that failed and then the
    // final line with the error's kind.
    if (width != 320) {
      QCOMPARE(run.code, 1);
      QVERIFY(run.out.isEmpty());
      QVERIFY2(run.err.contains("Preview must start paused and muted"), run.err.constData());
      QVERIFY2(run.err.contains("Inline preview check failed: CheckFailed\n"), run.err.constData());
      return;
    }
    QVERIFY2(run.code == 0, run.err.constData());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const Json line = Json::parse(lines[0].toStdString());
    QCOMPARE(keysOf(line), (QStringList{"inline_preview", "paused_first_frame", "default_volume",
                                        "offscreen_release_and_reload", "browser_used", "synthetic_only",
                                        "public_stream"}));
    QCOMPARE(line["inline_preview"], Json("pass"));
    QCOMPARE(line["paused_first_frame"], Json(true));
    QCOMPARE(line["default_volume"].get<int>(), 0);
    QCOMPARE(line["offscreen_release_and_reload"], Json(true));
    QCOMPARE(line["browser_used"], Json(false));
    QCOMPARE(line["synthetic_only"], Json(true));
    QCOMPARE(line["public_stream"], Json(false));
  }

  void previewCheckRefuses_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("target");
    QTest::newRow("stream over http")
        << QStringLiteral("--video-stream-self-check") << QStringLiteral("http://example.com/clip.mp4");
    // Has no colon, so the test below turns it into a path in the temporary folder, and the stream
    // mode receives a file path where it needs an address.
    QTest::newRow("stream not an address")
        << QStringLiteral("--video-stream-self-check") << QStringLiteral("clip.mp4");
    QTest::newRow("missing clip") << QStringLiteral("--video-preview-self-check")
                                  << QStringLiteral("absent.mp4");
  }
  void previewCheckRefuses() {
    QFETCH(QString, mode);
    QFETCH(QString, target);
    // A colon marks an address, which is passed on unchanged; joining it to the folder would spoil
    // it.
    const QString argument = target.contains(QLatin1Char(':')) ? target : dir.filePath(target);
    // Refused before any window or player: the offscreen platform, which cannot draw video, serves.
    const Outcome run = runLyrano({mode, argument}, false);
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("Synthetic clip missing"), run.err.constData());
    QVERIFY2(run.err.contains("Inline preview check failed: CheckFailed\n"), run.err.constData());
    // A mention of OpenGL would mean that the program got as far as graphics before it refused the
    // target.
    QVERIFY2(!run.err.contains("OpenGL"), run.err.constData());
  }
};

// QImage works without a GUI application, so this test needs no display of its own; only the
// programs it starts do.
QTEST_GUILESS_MAIN(SelfCheckMediaTest)
#include "tst_self_check_media.moc"
