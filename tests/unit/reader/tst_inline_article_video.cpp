// The inline article video's states, driven headless with a scripted player.
#include <qcoro/qcorotimer.h>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "base/failure.h"
#include "core/reader/inline_article_video.h"

using namespace std::chrono_literals;

namespace {

// Stands in for a real player and moves only when called: open, play, pause, showFrame and fail
// change the fields and emit changed(), through which the controller can follow them. The
// remaining fields record what the controller asked for.
class FakePlayer : public InlineVideoPlayer {
 public:
  // Derived from three flags, so an opened player counts as playing before it has any frame, and
  // disposing ends playback even if pause was never called.
  bool playing() const override { return opened && !paused && !disposed; }
  double volume() const override { return level; }
  int videoWidth() const override { return frame ? 320 : 0; }
  qint64 position() const override { return 0; }
  bool firstFrame() const override { return frame; }
  QString error() const override { return failure; }
  // Opening clears paused, so the player runs at once, and a preview has to be paused by the
  // controller.
  bool open(const QString& t, const QVariantMap& h) override {
    target = t;
    headers = h;
    opened = true;
    paused = false;
    Q_EMIT changed();
    return true;
  }
  void play() override {
    paused = false;
    Q_EMIT changed();
  }
  void pause() override {
    paused = true;
    Q_EMIT changed();
  }
  // Seeks are only recorded and position() stays 0, so tests can tell "rewound to 0" from "never
  // rewound".
  void seek(qint64 ms) override { seeks << ms; }
  void setVolume(double v) override { level = v; }
  void setHttpProxy(const QString&) override {}
  // Only marks the player. Tests accept either this flag or a null QPointer as proof of release,
  // since deletion may come later.
  void dispose() override { disposed = true; }

  void showFrame() {
    frame = true;
    Q_EMIT changed();
  }
  void fail(const QString& text) {
    failure = text;
    Q_EMIT changed();
  }

  QString target;
  QVariantMap headers;
  bool opened = false;
  bool paused = false;
  bool frame = false;
  bool disposed = false;
  // Starts at full volume, so a reading of 0 shows that the controller muted the player.
  double level = 100;
  QString failure;
  QList<qint64> seeks;
};

// One inline video with a fake player, a resolver and a switchable visibility.
struct Rig {
  // The first value limits the wait for a first frame, the second is the delay before an
  // off-screen player is released. The tests shorten one and leave the other long, as in {200ms,
  // 60s}.
  static constexpr InlineArticleVideoController::Limits patient{60s, 60s};
  InlineArticleVideoController video;
  bool shown = true;
  // The controller receives ownership of each player, so these guarded pointers turn null when it
  // deletes one. The list's size counts how many were made.
  QList<QPointer<FakePlayer>> players;
  QList<QString> steps;
  // The suffix shows in the player's target that it was opened with the resolver's answer and not
  // with the raw url.
  std::function<QCoro::Task<QString>(QString)> answer = [](QString url) -> QCoro::Task<QString> {
    co_return url + QStringLiteral("#resolved");
  };

  explicit Rig(bool autoPreview = true, bool autoFrame = true) {
    video.setVisibilityProbe([this] { return shown; });
    // The lambda reads answer at the moment of the call, so a test can replace it after the rig is
    // built.
    video.setResolver([this](QString url) { return answer(url); });
    video.setPlayerFactory([this, autoFrame] {
      auto made = std::make_unique<FakePlayer>();
      players << made.get();
      if (autoFrame) {
        FakePlayer* p = made.get();
        // The player is the timer's context object, so a player deleted within the 10 ms gets no
        // call.
        QTimer::singleShot(10, p, [p] { p->showFrame(); });
      }
      return made;
    });
    video.setRecorder([this](std::exception_ptr, QString step) { steps << step; });
    // Clocks far beyond any stall of a loaded machine; the tests of the time-outs shorten them.
    video.setLimits(patient);
    video.setProperty("autoPreview", autoPreview);
    video.setProperty("sourceUrl", QStringLiteral("https://www.example.org/works/1?x=1"));
    // The url comes last, so that a preparation it sets off finds the hooks, limits and properties
    // in place.
    video.setUrl(QStringLiteral("https://www.example.org/v/clip.mp4"));
  }
  // The cast holds because the factory above makes nothing but FakePlayer. It gives null while
  // there is no player.
  FakePlayer* player() const { return static_cast<FakePlayer*>(video.player()); }
  // Changing shown alone tells the controller nothing; the queued check makes it ask the probe.
  // Tests wait for the effect with QTRY.
  void setShown(bool value) {
    shown = value;
    video.queueVisibility();
  }
};

}  // namespace

class InlineArticleVideoTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void previewPausedMutedOnFirstFrame() {
    Rig rig;
    QTRY_VERIFY(rig.video.firstFrame());
    FakePlayer* p = rig.player();
    QVERIFY(p);
    QVERIFY(!rig.video.loading());
    QCOMPARE(p->target, QStringLiteral("https://www.example.org/v/clip.mp4#resolved"));
    // Only the origin of sourceUrl is sent: the path /works/1 and the query ?x=1 are dropped.
    QCOMPARE(p->headers.value("Referer").toString(), QStringLiteral("https://www.example.org/"));
    QCOMPARE(p->headers.value("User-Agent").toString(), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1"));
    QVERIFY(!p->playing());
    QCOMPARE(p->volume(), 0.0);
    // The preview ran muted until its frame came, so it is rewound, exactly once.
    QCOMPARE(p->seeks, QList<qint64>{0});

    // Start plays the prepared player, without a new one and without rewinding.
    rig.video.start();
    QVERIFY(p->playing());
    QCOMPARE(rig.players.size(), 1);
  }

  void withoutAutoPreviewStartPlaysFromFirstFrame() {
    Rig rig(false);
    // Longer than the 10 ms the fake needs for a frame, so an unwanted preview would have had time
    // to appear.
    QTest::qWait(50);
    QVERIFY(!rig.video.hasPlayer());
    QVERIFY(!rig.video.requested());
    rig.video.start();
    QVERIFY(rig.video.loading());
    QTRY_VERIFY(rig.video.firstFrame());
    QVERIFY(rig.player()->playing());
    // Playback simply runs on from the first frame; a rewind belongs to the preview alone.
    QVERIFY(rig.player()->seeks.isEmpty());
    QCOMPARE(rig.player()->volume(), 0.0);
  }

  void startWhileHiddenStaysPausedWithoutRewind() {
    Rig rig(false);
    rig.shown = false;
    rig.video.start();
    QTRY_VERIFY(rig.video.firstFrame());
    // Being hidden pauses the player once its frame is there, but as this was a start and not a
    // preview, no seek follows.
    QVERIFY(!rig.player()->playing());
    QVERIFY(rig.player()->seeks.isEmpty());
  }

  void offScreenReleaseAndReturn() {
    Rig rig;
    QTRY_VERIFY(rig.video.firstFrame());
    QPointer<FakePlayer> first = rig.player();
    rig.video.start();
    QVERIFY(first->playing());

    // Out and back before the delay: paused, kept, and still paused on return.
    rig.setShown(false);
    QTRY_VERIFY(!first->playing());
    // The release delay is still 60 s here, so the release can be pending without ever firing
    // during the test.
    QVERIFY(rig.video.releasePending());
    rig.setShown(true);
    QTRY_VERIFY(!rig.video.releasePending());
    // Leaves time for a wrong resume or a late release to show itself before the checks.
    QTest::qWait(120);
    QCOMPARE(rig.video.player(), first.data());
    QVERIFY(!first->playing());

    // Out for longer: released, then a new paused muted preview on return.
    rig.video.setLimits({60s, 80ms});
    // Only the release delay shrinks, so the second trip off screen outlasts it within the test.
    rig.setShown(false);
    QTRY_VERIFY(!rig.video.hasPlayer());
    QVERIFY(first.isNull() || first->disposed);
    QVERIFY(!rig.video.firstFrame());
    QVERIFY(!rig.video.requested());
    rig.setShown(true);
    QTRY_VERIFY(rig.video.firstFrame());
    QCOMPARE(rig.players.size(), 2);
    QVERIFY(!rig.player()->playing());
    QCOMPARE(rig.player()->volume(), 0.0);
  }

  // An ApiFailure shows its own message, while the other failures show the general one. The step
  // tells whether the resolver or the wait for the first frame failed.
  void failures_data() {
    QTest::addColumn<int>("kind");  // 0 resolver ApiFailure, 1 resolver other, 2 open error, 3 no frame
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("step");
    QTest::newRow("api failure") << 0 << QStringLiteral("来源没有提供安全的视频播放地址")
                                 << QStringLiteral("article-video-resolve");
    QTest::newRow("other resolver failure")
        << 1 << QString::fromUtf8(InlineArticleVideoController::generalFailure)
        << QStringLiteral("article-video-resolve");
    QTest::newRow("stream error while loading")
        << 2 << QString::fromUtf8(InlineArticleVideoController::generalFailure)
        << QStringLiteral("article-video-first-frame");
    QTest::newRow("no frame in time") << 3 << QString::fromUtf8(InlineArticleVideoController::generalFailure)
                                      << QStringLiteral("article-video-first-frame");
  }
  void failures() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, step);
    Rig rig(true, false);
    if (kind == 3) rig.video.setLimits({200ms, 60s});
    // The answer is replaced after the constructor has set the url. The case therefore needs the
    // resolver to be asked from the event loop and not inside setUrl.
    if (kind == 0) {
      rig.answer = [](QString) -> QCoro::Task<QString> {
        throw ApiFailure(422, QStringLiteral("来源没有提供安全的视频播放地址"));
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the task.
        co_return QString();
      };
    } else if (kind == 1) {
      rig.answer = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("lookup failed");
        co_return QString();
      };
    }
    if (kind == 2) {
      // Waiting until the player is open puts the error in the first-frame stage, after the
      // resolver has finished.
      QTRY_VERIFY(rig.player() && rig.player()->opened);
      rig.player()->fail(QStringLiteral("loading failed"));
    }
    QTRY_COMPARE(rig.video.error(), message);
    QCOMPARE(rig.steps, QList<QString>{step});
    QVERIFY(!rig.video.loading());
    QVERIFY(!rig.video.hasPlayer());
    // With a failing resolver no player was made, so this loop has nothing to check in the first
    // two kinds.
    for (const auto& p : rig.players) QVERIFY(p.isNull() || p->disposed);

    // Retry prepares again; once the stream works the error is gone.
    rig.video.setLimits(Rig::patient);
    rig.answer = [](QString url) -> QCoro::Task<QString> { co_return url; };
    rig.video.start();
    QTRY_VERIFY(rig.player() && rig.player()->opened);
    QVERIFY(rig.video.error().isEmpty());
    // The rig was built without automatic frames, so the retry gets its frame by hand.
    rig.player()->showFrame();
    QTRY_VERIFY(rig.video.firstFrame());
    QVERIFY(rig.player()->playing());
    QCOMPARE(rig.steps.size(), 1);
  }

  // After the first frame an error is handled differently: the player is kept but paused, the
  // message is the playback one, and no step is recorded.
  void errorDuringPlaybackPausesAndShowsRetry() {
    Rig rig;
    QTRY_VERIFY(rig.video.firstFrame());
    rig.video.start();
    rig.player()->fail(QStringLiteral("connection lost"));
    QVERIFY(!rig.player()->playing());
    QCOMPARE(rig.video.error(), QString::fromUtf8(InlineArticleVideoController::playbackFailure));
    QVERIFY(rig.steps.isEmpty());
  }

  void onlyOneVideoPlays() {
    Rig a;
    Rig b;
    QTRY_VERIFY(a.video.firstFrame() && b.video.firstFrame());
    a.video.start();
    QVERIFY(a.player()->playing());
    b.video.start();
    QVERIFY(b.player()->playing());
    // The two controllers share no object in this test, so starting one has to reach the other by
    // itself.
    QVERIFY(!a.player()->playing());

    // A third view still loading its preview pauses nobody, even though its player runs muted.
    Rig c(true, false);
    QTRY_VERIFY(c.player() && c.player()->opened);
    QVERIFY(c.player()->playing());
    QVERIFY(b.player()->playing());
  }

  void supersededPreparationChangesNothing() {
    Rig rig(true, false);
    QTRY_VERIFY(rig.player() && rig.player()->opened);
    QPointer<FakePlayer> old = rig.player();
    // A new url drops the player; the old preparation's late frame is ignored.
    rig.video.setUrl(QStringLiteral("https://www.example.org/v/other.mp4"));
    QVERIFY(old.isNull() || old->disposed);
    // Emits changed() from the dropped player if it still exists, which must not give the new
    // preparation a first frame.
    if (old) old->showFrame();
    QTRY_VERIFY(rig.players.size() == 2 && rig.player() && rig.player()->opened);
    QCOMPARE(rig.player()->target, QStringLiteral("https://www.example.org/v/other.mp4#resolved"));
    QVERIFY(!rig.video.firstFrame());
    rig.player()->fail(QStringLiteral("late"));
    QTRY_VERIFY(!rig.video.error().isEmpty());
    QCOMPARE(rig.steps.size(), 1);
    // The same url again keeps what is there.
    const int made = rig.players.size();
    rig.video.setUrl(QStringLiteral("https://www.example.org/v/other.mp4"));
    QCOMPARE(rig.players.size(), made);
  }

  void visibleNeedsMoreThanTwentyPixels_data() {
    QTest::addColumn<int>("shownHeight");
    QTest::addColumn<bool>("visible");
    QTest::newRow("20 px") << 20 << false;
    QTest::newRow("21 px") << 21 << true;
  }
  void visibleNeedsMoreThanTwentyPixels() {
    QFETCH(int, shownHeight);
    QFETCH(bool, visible);
    QQuickWindow window;
    window.resize(400, 300);
    QQuickItem item(window.contentItem());
    item.setSize(QSizeF(300, 200));
    // Places the item so that only its top rows lie inside the 300 px high window: for 21 the top
    // is at 279, and the other 179 of its 200 px hang below the edge.
    item.setPosition(QPointF(10, 300 - shownHeight));
    InlineArticleVideoController video;
    video.setView(&item);
    // No probe is set on this controller, so the answer comes from the item's place in the window.
    QCOMPARE(video.visible(), visible);
    item.setVisible(false);
    QVERIFY(!video.visible());
  }
};

// The window test needs a GUI application, which the guiless main would not create.
QTEST_MAIN(InlineArticleVideoTest)
#include "tst_inline_article_video.moc"
