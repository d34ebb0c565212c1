#pragma once
// A video inside an article: resolved on demand, previewed paused and muted on its first frame when
// it scrolls into view, played on request, and freed two seconds after it leaves the screen.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "core/media/video_player.h"
#include "core/reader/video_source.h"

class AiTransport;
class StreamRelay;

// What the inline video needs of a player. The real one is a libmpv player; tests give a fake.
class InlineVideoPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool playing() const = 0;
  virtual double volume() const = 0;
  virtual int videoWidth() const = 0;
  virtual qint64 position() const = 0;
  // True once a frame of the opened media has been drawn.
  virtual bool firstFrame() const = 0;
  // The last error of the player, empty while there is none.
  virtual QString error() const = 0;
  virtual bool open(const QString& target, const QVariantMap& headers) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 positionMs) = 0;
  virtual void setVolume(double volume) = 0;
  virtual void setHttpProxy(const QString& proxy) = 0;
  virtual void dispose() = 0;
  // The libmpv player the view draws, when there is one.
  virtual VideoPlayer* videoPlayer() { return nullptr; }

 Q_SIGNALS:
  void changed();
};

// The libmpv player behind an inline video.
class MpvInlinePlayer : public InlineVideoPlayer {
  Q_OBJECT
 public:
  explicit MpvInlinePlayer(VideoPlayerSettings settings, QObject* parent = nullptr);
  ~MpvInlinePlayer() override;
  bool playing() const override { return core->playing(); }
  double volume() const override { return core->volume(); }
  int videoWidth() const override { return core->videoWidth(); }
  qint64 position() const override { return core->position(); }
  bool firstFrame() const override { return core->firstFrame(); }
  QString error() const override { return core->error(); }
  bool open(const QString& target, const QVariantMap& headers) override;
  void play() override { core->play(); }
  void pause() override { core->pause(); }
  void seek(qint64 positionMs) override { core->seek(positionMs); }
  void setVolume(double volume) override { core->setVolume(volume); }
  void setHttpProxy(const QString& proxy) override;
  void dispose() override { core->dispose(); }
  VideoPlayer* videoPlayer() override { return core; }

 private:
  VideoPlayer* core;
};

class InlineArticleVideoController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QString sourceUrl MEMBER sourcePage NOTIFY changed)
  Q_PROPERTY(bool autoPreview MEMBER preview NOTIFY changed)
  // The item whose place on screen decides visibility.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
  Q_PROPERTY(VideoPlayer* player READ videoPlayer NOTIFY changed)
  Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool firstFrame READ firstFrame NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  using Resolver = std::function<QCoro::Task<QString>(QString url)>;
  using PlayerFactory = std::function<std::unique_ptr<InlineVideoPlayer>()>;
  using Recorder = std::function<void(std::exception_ptr error, QString step)>;

  struct Limits {
    std::chrono::milliseconds openTimeout{std::chrono::seconds(35)};
    std::chrono::milliseconds releaseDelay{std::chrono::seconds(2)};
  };

  explicit InlineArticleVideoController(QObject* parent = nullptr);
  ~InlineArticleVideoController() override;

  QString url() const { return address; }
  void setUrl(const QString& url);
  QQuickItem* view() const { return item; }
  void setView(QQuickItem* view);

  // Injection points: a resolver in place of the AI transport, the player maker, the visibility
  // test (tests without a window), the failure log (else the process's diagnostics), the clocks.
  void setResolver(Resolver resolver) { resolve = std::move(resolver); }
  void setPlayerFactory(PlayerFactory factory) { makePlayer = std::move(factory); }
  void setVisibilityProbe(std::function<bool()> probe) { probeVisible = std::move(probe); }
  void setRecorder(Recorder recorder) { record = std::move(recorder); }
  void setLimits(Limits limits) { clocks = limits; }

  InlineVideoPlayer* player() const { return current; }
  VideoPlayer* videoPlayer() const { return current ? current->videoPlayer() : nullptr; }
  bool hasPlayer() const { return current != nullptr; }
  bool loading() const { return isLoading; }
  bool firstFrame() const { return frameShown; }
  bool requested() const { return wasRequested; }
  bool releasePending() const { return releaseTimer.isActive(); }
  QString error() const { return message; }

  // Prepares again with playback on (the view's button).
  Q_INVOKABLE void start();
  // Schedules one visibility check (at most one is pending).
  Q_INVOKABLE void queueVisibility();
  // Whether the view shows more than 0 by 20 logical pixels of itself on screen.
  bool visible() const;

  static constexpr const char* generalFailure = "暂时无法播放此视频，请检查网络后重试";
  static constexpr const char* playbackFailure = "视频加载失败，请检查网络后重试";

 Q_SIGNALS:
  void changed();
  void urlChanged();

 private:
  void prepare(bool play = false);
  QCoro::Task<> preparation(int attempt);
  QCoro::Task<> openCandidate(QString address, QVariantMap headers, int attempt);
  void release();
  void checkVisibility();
  void releaseAfterHiding();
  void watchPlayer(InlineVideoPlayer* player, int attempt);
  void applicationStateChanged(Qt::ApplicationState state);
  void followScrollable();
  bool stale(int attempt) const { return attempt != attemptNumber; }

  QString address;
  QString sourcePage;
  bool preview = false;
  QPointer<QQuickItem> item;
  QPointer<QObject> scrollable;
  QList<QMetaObject::Connection> viewConnections;

  Resolver resolve;
  PlayerFactory makePlayer;
  std::function<bool()> probeVisible;
  Recorder record;
  Limits clocks;

  InlineVideoPlayer* current = nullptr;
  QPointer<AiTransport> transport;
  QPointer<StreamRelay> relay;  // the one way of the current player to its stream
  QMetaObject::Connection playerConnection;
  QString lastPlayerError;
  bool openFailed = false;  // the current candidate's player reported an error while loading

  bool isLoading = false;
  bool wasRequested = false;
  bool frameShown = false;
  bool checkQueued = false;
  bool playRequested = false;
  QTimer releaseTimer;
  QString message;
  int attemptNumber = 0;
};
