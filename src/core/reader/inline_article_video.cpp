/*
 * Plays a video embedded in an article: it resolves the address to candidate streams, opens them
 * one after another in a fresh player, and holds that player while the view is on screen.
 * Geometry, scroll and window changes all go through queueVisibility(), whose single deferred
 * check either starts a muted preview or pauses the player and arms the release timer. The work
 * itself runs in two detached coroutines, preparation() and openCandidate(). They share the
 * controller's state with the synchronous methods, so whoever abandons an attempt raises
 * attemptNumber first, and the coroutines compare their own number with it after each wait.
 */
#include "core/reader/inline_article_video.h"

#include <mpv/client.h>
#include <qcoro/qcorotimer.h>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/diagnostics/zone.h"
#include "core/media/image_codec.h"
#include "core/net/platform.h"
#include "core/reader/stream_relay.h"

using namespace std::chrono_literals;

// The core is a child object, and its changed signal is passed on as this class's own. That signal
// is how watchPlayer() learns of errors and of playback starting.
MpvInlinePlayer::MpvInlinePlayer(VideoPlayerSettings settings, QObject* parent)
    : InlineVideoPlayer(parent), core(new VideoPlayer(std::move(settings), this)) {
  connect(core, &VideoPlayer::changed, this, &InlineVideoPlayer::changed);
  // The backward buffer is bounded like the forward one.
  if (core->handle()) {
    const QByteArray bytes = QByteArray::number(core->settings().demuxerBufferBytes);
    mpv_set_property_string(core->handle(), "demuxer-max-back-bytes", bytes.constData());
  }
}

// After InlineArticleVideoController::release() this is the second dispose() of the same core, so
// disposing has to tolerate being repeated.
MpvInlinePlayer::~MpvInlinePlayer() { core->dispose(); }

bool MpvInlinePlayer::open(const QString& target, const QVariantMap& headers) {
  return core->open(target, false, headers);
}

void MpvInlinePlayer::setHttpProxy(const QString& proxy) {
  if (core->handle()) mpv_set_property_string(core->handle(), "http-proxy", proxy.toUtf8().constData());
}

namespace {
// Every inline video that holds an open player; a video that starts playing pauses the others.
QSet<InlineArticleVideoController*>& activeVideos() {
  // Holds raw pointers: openCandidate() inserts, release() removes, and the destructor calls
  // release(), so no entry outlives its controller. There is no lock; the controllers have to
  // share one thread.
  static QSet<InlineArticleVideoController*> active;
  return active;
}
}  // namespace

InlineArticleVideoController::InlineArticleVideoController(QObject* parent) : QObject(parent) {
  releaseTimer.setSingleShot(true);
  connect(&releaseTimer, &QTimer::timeout, this, &InlineArticleVideoController::releaseAfterHiding);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            &InlineArticleVideoController::applicationStateChanged);
  queueVisibility();
}

InlineArticleVideoController::~InlineArticleVideoController() {
  // The coroutines' QPointer is still set while this body runs, so the new number is what stops
  // one that resumes during the release below.
  ++attemptNumber;
  releaseTimer.stop();
  for (const auto& c : std::as_const(viewConnections)) disconnect(c);
  release();
}

void InlineArticleVideoController::setUrl(const QString& url) {
  if (url == address) return;
  address = url;
  // Raised before release(), so that a preparation still waiting on the old address finds itself
  // stale. Clearing wasRequested further down lets the queued check preview the new address.
  ++attemptNumber;
  isLoading = false;
  message.clear();
  release();
  wasRequested = false;
  frameShown = false;
  Q_EMIT urlChanged();
  Q_EMIT changed();
  queueVisibility();
}

void InlineArticleVideoController::setView(QQuickItem* view) {
  if (view == item) return;
  for (const auto& c : std::as_const(viewConnections)) disconnect(c);
  viewConnections.clear();
  item = view;
  if (item) {
    auto queue = [this] { queueVisibility(); };
    viewConnections << connect(item, &QQuickItem::xChanged, this, queue)
                    << connect(item, &QQuickItem::yChanged, this, queue)
                    << connect(item, &QQuickItem::widthChanged, this, queue)
                    << connect(item, &QQuickItem::heightChanged, this, queue)
                    << connect(item, &QQuickItem::visibleChanged, this, queue)
                    << connect(item, &QQuickItem::windowChanged, this,
                               [this] {
                                 // A new window or parent can mean a different enclosing
                                 // scrollable, so that is looked up again before visibility is
                                 // judged.
                                 followScrollable();
                                 queueVisibility();
                               })
                    << connect(item, &QQuickItem::parentChanged, this, [this] {
                         followScrollable();
                         queueVisibility();
                       });
  }
  followScrollable();
  Q_EMIT changed();
  queueVisibility();
}

// The nearest enclosing scrollable: its scrolling moves the view, and its box clips it.
void InlineArticleVideoController::followScrollable() {
  QQuickItem* found = nullptr;
  for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
    if (up->inherits("QQuickFlickable")) {
      found = up;
      break;
    }
  }
  // Returning on the same scrollable keeps its three connections from being made twice, which
  // would queue through each copy.
  if (found == scrollable) return;
  if (scrollable) disconnect(scrollable, nullptr, this, nullptr);
  scrollable = found;
  if (found) {
    // Connected by name because the flickable's class is not in Qt's public headers. A signal or
    // method renamed later would fail here at run time, not when compiling.
    connect(found, SIGNAL(contentYChanged()), this, SLOT(queueVisibility()));
    connect(found, SIGNAL(contentXChanged()), this, SLOT(queueVisibility()));
    connect(found, SIGNAL(heightChanged()), this, SLOT(queueVisibility()));
  }
}

bool InlineArticleVideoController::visible() const {
  if (probeVisible) return probeVisible();
  if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
    return false;
  QQuickWindow* window = item->window();
  // Everything is compared in scene coordinates: the item's rectangle is cut by the window, then
  // by the scrollable's box. In a window 800 high, an unclipped item 300 high at y 770 shows 30
  // and counts as visible; at y 780 it shows exactly 20 and does not.
  QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  shown &= QRectF(0, 0, window->width(), window->height());
  if (auto* box = qobject_cast<QQuickItem*>(scrollable.data()); box && box->width() > 0 && box->height() > 0)
    shown &= box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
  return shown.width() > 0 && shown.height() > 20;
}

void InlineArticleVideoController::queueVisibility() {
  // A burst of geometry changes collapses into one check, since the flag stays set until
  // checkVisibility() clears it.
  if (checkQueued) return;
  checkQueued = true;
  QPointer<InlineArticleVideoController> self(this);
  auto run = [self] {
    if (self && self->checkQueued) self->checkVisibility();
  };
  // After the next frame, when one is coming; a window that draws nothing still gets its check.
  QQuickWindow* window = item ? item->window() : nullptr;
  if (window && window->isExposed()) {
    // Queued because the signal can come from the render thread, and single-shot so that handlers
    // do not pile up. The timer below runs the same function; whichever comes first clears the
    // flag, and the other then finds nothing to do unless a newer check is waiting.
    connect(window, &QQuickWindow::frameSwapped, this, run,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
    QTimer::singleShot(100ms, this, run);
  } else {
    QTimer::singleShot(0, this, run);
  }
}

void InlineArticleVideoController::checkVisibility() {
  // Cleared first, so that a change caused by the work below can queue another check.
  checkQueued = false;
  if (visible()) {
    releaseTimer.stop();
    // wasRequested limits the preview to one attempt per appearance: a failed video is not tried
    // again on each scroll step, but is after releaseAfterHiding() has reset the flag.
    if (preview && !wasRequested && !address.isEmpty()) {
      wasRequested = true;
      prepare(false);
    }
    return;
  }
  if (current) current->pause();
  // A running timer is left alone; restarting it on each check would let continued scrolling
  // postpone the release.
  if (!releaseTimer.isActive()) releaseTimer.start(clocks.releaseDelay);
}

void InlineArticleVideoController::releaseAfterHiding() {
  // The view may have come back without its check having run yet, so visibility is tested afresh.
  if (visible()) return;
  ++attemptNumber;
  release();
  isLoading = false;
  frameShown = false;
  wasRequested = false;
  Q_EMIT changed();
}

void InlineArticleVideoController::applicationStateChanged(Qt::ApplicationState state) {
  // Leaving the foreground pauses; coming back does not resume.
  if (state != Qt::ApplicationActive && current) current->pause();
}

void InlineArticleVideoController::start() { prepare(true); }

void InlineArticleVideoController::prepare(bool play) {
  if (play) playRequested = true;
  // A running preparation honours playRequested once its first frame arrives.
  if (isLoading) return;
  // A player that already shows its frame is simply resumed. After an error the message is set, so
  // start() falls through and builds a new attempt from the beginning.
  if (current && frameShown && message.isEmpty()) {
    if (play) current->play();
    return;
  }
  // Assigned, not merely raised, so a play request left over from an earlier attempt cannot turn a
  // preview into playback.
  playRequested = play;
  wasRequested = true;
  const int attempt = ++attemptNumber;
  release();
  isLoading = true;
  message.clear();
  frameShown = false;
  Q_EMIT changed();
  zone::detach(preparation(attempt));
}

// Finds the streams, then tries each until one shows a frame. An attempt that has gone stale ends
// silently; a failure of the live one is recorded with the step it reached and becomes the message
// shown.
QCoro::Task<> InlineArticleVideoController::preparation(int attempt) {
  QPointer<InlineArticleVideoController> self(this);
  QString step = QStringLiteral("article-video-resolve");
  std::exception_ptr failure;
  try {
    ArticleVideoSource source;
    if (resolve) {
      // A local copy keeps the function object alive while its coroutine is suspended, even if
      // setResolver() replaces the member.
      Resolver resolver = resolve;
      const QString playable = co_await resolver(address);
      if (!self || stale(attempt)) co_return;
      source.urls = QStringList{playable};
      source.headers = video_source::articleVideoHeaders(sourcePage);
    } else {
      // Not a child: a release closes it, but only this step, once its request has ended, deletes it.
      AiTransport* ai = new AiTransport;
      // Published so that release() can close the transport and thereby end a request still under
      // way.
      transport = ai;
      const QString url = address;
      const QString referer = sourcePage;
      try {
        source = co_await ai->resolveVideo(url, referer);
      } catch (...) {
        ai->deleteLater();
        throw;
      }
      ai->deleteLater();
      if (!self || stale(attempt)) co_return;
    }
    if (source.urls.isEmpty()) throw StateError(QStringLiteral("No video stream"));
    QVariantMap headers;
    for (auto it = source.headers.cbegin(); it != source.headers.cend(); ++it)
      headers.insert(it.key(), it.value());
    // From here a failure is one of opening the stream and showing its first frame.
    step = QStringLiteral("article-video-first-frame");
    // Holds the failure of the latest candidate. If the first of three fails and the second shows
    // a frame, it is null again and nothing is thrown; if all three fail, the third's error is
    // reported.
    std::exception_ptr last;
    for (const QString& candidate : std::as_const(source.urls)) {
      try {
        co_await openCandidate(candidate, headers, attempt);
        last = nullptr;
        break;
      } catch (...) {
        last = std::current_exception();
      }
      // Must come before release(): by now the player held may belong to a newer attempt, which
      // this one would tear down.
      if (!self || stale(attempt)) co_return;
      release();
    }
    if (last) std::rethrow_exception(last);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self || stale(attempt)) co_return;
  if (record) {
    record(failure, step);
  } else {
    zone::record(failure, step);
  }
  release();
  isLoading = false;
  try {
    // Rethrown just to sort by type: an ApiFailure brings its own text, anything else gets the
    // general message.
    std::rethrow_exception(failure);
  } catch (const ApiFailure& refusal) {
    message = refusal.message();
  } catch (...) {
    message = QString::fromUtf8(generalFailure);
  }
  Q_EMIT changed();
}

void InlineArticleVideoController::watchPlayer(InlineVideoPlayer* player, int attempt) {
  // Shared between calls of the handler, so that only the change from stopped to playing pauses
  // the other videos, not each later signal.
  auto wasPlaying = std::make_shared<bool>(false);
  playerConnection = connect(player, &InlineVideoPlayer::changed, this, [this, player, attempt, wasPlaying] {
    if (player != current || stale(attempt)) return;
    const QString failed = player->error();
    if (!failed.isEmpty() && failed != lastPlayerError) {
      lastPlayerError = failed;
      // While loading, the error is left to the polling loop in openCandidate(), which throws and
      // so lets the next candidate be tried. Afterwards there is nothing to fall back to, so
      // playback pauses and the message appears.
      if (isLoading) {
        openFailed = true;
      } else {
        player->pause();
        message = QString::fromUtf8(playbackFailure);
        Q_EMIT changed();
      }
    }
    const bool playing = player->playing();
    // A preview has to run briefly to obtain its first frame; that must not interrupt a video
    // playing elsewhere.
    if (playing && !*wasPlaying && !(isLoading && !playRequested)) {
      for (InlineArticleVideoController* other : std::as_const(activeVideos())) {
        if (other != this && other->current) other->current->pause();
      }
    }
    *wasPlaying = playing;
  });
}

// Returns normally both on success and when the attempt is stale, and throws when this candidate
// fails. The arguments are taken by value because they must outlive the suspensions.
QCoro::Task<> InlineArticleVideoController::openCandidate(QString candidate, QVariantMap headers,
                                                          int attempt) {
  QPointer<InlineArticleVideoController> self(this);
  std::unique_ptr<InlineVideoPlayer> made = makePlayer ? makePlayer() : nullptr;
  if (!made) made = std::make_unique<MpvInlinePlayer>(VideoPlayerSettings::articleStream());
  made->setParent(this);
  current = made.release();
  QPointer<InlineVideoPlayer> player(current);
  // Taken as the starting point, so that an error the new player already reports is not counted
  // against this stream.
  lastPlayerError = current->error();
  openFailed = false;
  watchPlayer(current, attempt);
  activeVideos().insert(this);
  Q_EMIT changed();

  QString target = candidate;
  QVariantMap playerHeaders = headers;
  if (resolve) {
    // A stream the caller resolved itself (the self-check's clip) is opened as given.
    const QString proxy = platform::nativeMediaProxyFor(candidate);
    if (!proxy.isEmpty()) current->setHttpProxy(proxy);
  } else {
    // An article's stream reaches the player only through the relay, behind the address checks
    // of public pages; the relay sends the stream's headers and goes through the proxy itself.
    auto* checks = new AiTransport;
    QMap<QString, QString> upstream;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
      upstream.insert(it.key(), it.value().toString());
    relay = new StreamRelay(StreamRelay::publicFence(checks), upstream, this);
    // Ties the transport's lifetime to the relay that uses it, so release() has just the relay to
    // delete.
    checks->setParent(relay);
    target = relay->open(candidate);
    playerHeaders.clear();
    if (target.isEmpty()) throw StateError(QStringLiteral("Video stream could not open"));
  }
  // Muted before opening, so that not even the first moments are heard.
  current->setVolume(0);
  if (!current->open(target, playerHeaders)) throw StateError(QStringLiteral("Video stream could not open"));

  // The limit applies to each candidate separately: at the default 35 seconds, three silent
  // streams can take 105 seconds.
  const auto deadline = std::chrono::steady_clock::now() + clocks.openTimeout;
  while (true) {
    // The order matters: self is tested before any member is read, as the controller may have been
    // destroyed during the wait.
    if (!self || stale(attempt) || !player || player != current) co_return;
    if (openFailed) throw StateError(QStringLiteral("Video stream could not open"));
    if (player->firstFrame()) break;
    if (std::chrono::steady_clock::now() >= deadline)
      throw TimeoutError("TimeoutError: no video frame within the limit");
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(20ms);
    co_await tick;
  }
  const bool suspended = QGuiApplication::applicationState() == Qt::ApplicationSuspended;
  // playRequested is read only now, so a start() made during loading still counts. A plain preview
  // is also rewound, so that later playback begins at the start; a requested video that is merely
  // hidden keeps its position.
  if (!playRequested || !visible() || suspended) {
    player->pause();
    if (!playRequested) player->seek(0);
  }
  // Pausing and seeking can emit changed, and a listener may have released this player in
  // response.
  if (player != current) co_return;
  isLoading = false;
  frameShown = true;
  Q_EMIT changed();
}

// Drops transport, relay and player, and does nothing harmful when none is held. It leaves
// attemptNumber, isLoading and frameShown alone; callers set those to suit their case.
void InlineArticleVideoController::release() {
  if (transport) transport->close();
  transport = nullptr;
  if (relay) {
    relay->close();
    relay->deleteLater();
  }
  relay = nullptr;
  disconnect(playerConnection);
  activeVideos().remove(this);
  InlineVideoPlayer* old = current;
  // Cleared before changed is emitted, so that listeners let go of the player before it is
  // disposed. Deletion is deferred because this can run inside one of the player's own signals.
  current = nullptr;
  openFailed = false;
  if (old) {
    Q_EMIT changed();
    old->dispose();
    old->deleteLater();
  }
}
