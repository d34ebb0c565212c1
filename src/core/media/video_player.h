#pragma once
// Video playback over libmpv. A VideoPlayer owns one mpv core; a VideoSurface shows its picture.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct mpv_handle;
class ScreenSaverInhibitor;

// How a player is made. The defaults serve local and diagnostic playback.
struct VideoPlayerSettings {
  QString logLevel = QStringLiteral("error");
  qint64 demuxerBufferBytes = 32 * 1024 * 1024;
  QStringList protocolWhitelist{QStringLiteral("udp"),  QStringLiteral("rtp"),   QStringLiteral("tcp"),
                                QStringLiteral("tls"),  QStringLiteral("data"),  QStringLiteral("file"),
                                QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("crypto")};
  QString mediaTitle;
  bool ytdl = true;  // mpv's own defaults
  bool loadScripts = true;
  // Certificates are checked only when asked (mpv's default is not to), against the roots in
  // `tlsCaFile` (none: the system's).
  bool tlsVerify = false;
  QString tlsCaFile;
  // Redirects the player follows by itself; -1 leaves mpv's default. Article streams follow none:
  // the client follows them, each target checked, before the player gets the address.
  int maxRedirects = -1;
  // The container formats the player may read, by libavformat's names; empty: any, mpv's own
  // readers included. When given, only libavformat reads, so no playlist, EDL or cue file of
  // mpv's can name an address of its own.
  QStringList formats;

  static VideoPlayerSettings defaults() { return {}; }
  // Videos found in articles come from other people's pages: no local files, no site scrapers,
  // no scripts, and no protocol but the loopback relay's (the relay fetches the stream behind the
  // address checks), no redirect that would take the player where the checks never looked, and
  // no format but media files and HLS (whose addresses the relay rewrites): a playlist of another
  // kind or a DASH manifest would name addresses the player opened without the relay.
  static VideoPlayerSettings articleStream();
  // A file of the system's roots plus `extraRootPem` (a PEM file), made once per process; the
  // system's bundle alone when there is no extra root.
  static QString trustFile(const QString& extraRootPem);

  // Whether `target` may be opened under these settings: a local path or file: address needs the
  // "file" protocol; an address needs its scheme in the list.
  bool permits(const QString& target) const;
};

class VideoPlayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("players are made in C++")
  Q_PROPERTY(qint64 position READ position NOTIFY changed)
  Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed)
  Q_PROPERTY(int videoWidth READ videoWidth NOTIFY changed)
  Q_PROPERTY(int videoHeight READ videoHeight NOTIFY changed)
  Q_PROPERTY(bool firstFrame READ firstFrame NOTIFY changed)
  Q_PROPERTY(bool disposed READ disposed NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString clockText READ clockText NOTIFY changed)

 public:
  explicit VideoPlayer(VideoPlayerSettings settings = {}, QObject* parent = nullptr);
  ~VideoPlayer() override;

  const VideoPlayerSettings& settings() const { return config; }
  qint64 position() const { return positionMs; }  // milliseconds
  qint64 duration() const { return durationMs; }  // milliseconds, 0 while unknown
  bool playing() const;
  bool paused() const { return pausedFlag; }
  double volume() const { return volumeLevel; }  // 0 to 100
  int videoWidth() const { return width; }       // of the decoded video, 0 while unknown
  int videoHeight() const { return height; }
  bool firstFrame() const { return firstFrameShown; }
  bool disposed() const { return !mpv; }
  QString error() const { return lastError; }

  // Opens a file path or address; playback starts unless `paused`. `headers` go with every HTTP
  // request of the stream ("User-Agent", "Referer" and any other). False when the settings do not
  // permit the target or the player is disposed.
  Q_INVOKABLE bool open(const QString& target, bool paused = false, const QVariantMap& headers = {});
  Q_INVOKABLE void play();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void seek(qint64 positionMs);
  Q_INVOKABLE void setVolume(double volume);
  // Stops playback and ends the core; a surface still showing it lets go at its next frame.
  Q_INVOKABLE void dispose();

  // "mm:ss" (or "h:mm:ss"); the controls show position and duration as "00:01 / 00:02".
  static QString clock(qint64 ms);
  QString clockText() const { return clock(positionMs) + QStringLiteral(" / ") + clock(durationMs); }

  // For the surface: the core while the player lives, and the note that a frame was drawn.
  mpv_handle* handle() const { return mpv; }
  void noteFrameRendered();
  // mpv's video output fails for good when a file starts before anything draws it, so a file
  // opened before a surface is drawing waits for one.
  void noteOutput(bool attached);
  bool hasOutput() const { return outputs > 0; }

 Q_SIGNALS:
  void changed();

 private:
  void drainEvents();
  void updateInhibit();
  void load();

  VideoPlayerSettings config;
  mpv_handle* mpv = nullptr;
  ScreenSaverInhibitor* inhibitor = nullptr;
  qint64 positionMs = 0;
  qint64 durationMs = 0;
  bool pausedFlag = false;
  bool loaded = false;
  bool ended = false;
  double volumeLevel = 100;
  int width = 0;
  int height = 0;
  bool firstFrameShown = false;
  QString lastError;
  int outputs = 0;
  QByteArray pendingTarget;
};
