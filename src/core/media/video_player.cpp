/*
 * Turns a set of playback limits into mpv options, runs one mpv core under them and mirrors the
 * core's state in plain fields for the getters. open() checks the target, resets those fields and
 * parks the path; load() hands it to mpv once at least one output is attached. News comes back the
 * other way: mpv's wakeup posts drainEvents() to the player's thread, which copies events into the
 * fields and emits changed(). A null core handle means disposed or failed to start, and the
 * methods that drive the core return early on it.
 */
#include "core/media/video_player.h"

#include <mpv/client.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryFile>
#include <QUrl>
#include <QtGlobal>
#include <clocale>
#include <memory>
#include <vector>

#include "core/config/deployment.h"
#include "core/media/screen_saver_inhibitor.h"

VideoPlayerSettings VideoPlayerSettings::articleStream() {
  VideoPlayerSettings s;
  s.mediaTitle = QStringLiteral("岚帆 · 正文视频");
  // 16 MiB, half of the default 32 MiB.
  s.demuxerBufferBytes = 16 * 1024 * 1024;
  // The player talks to nothing but the client's stream relay on loopback (plain http there, with
  // crypto for segments locked by a key the relay also fetches): no https, tls or proxy of its
  // own, so no connection of the player can go where the relay's address checks did not look.
  s.protocolWhitelist = {QStringLiteral("http"), QStringLiteral("tcp"), QStringLiteral("crypto")};
  s.ytdl = false;
  s.loadScripts = false;
  s.tlsVerify = true;
  s.tlsCaFile = trustFile(deployment::current().trustedCaFile);
  // Zero is passed on to the core as a limit; a negative value would leave the option out
  // altogether.
  s.maxRedirects = 0;
  s.formats = {QStringLiteral("hls"),      QStringLiteral("mpegts"), QStringLiteral("mov"),
               QStringLiteral("matroska"), QStringLiteral("flv"),    QStringLiteral("ogg"),
               QStringLiteral("avi"),      QStringLiteral("mpeg"),   QStringLiteral("aac"),
               QStringLiteral("mp3"),      QStringLiteral("ac3"),    QStringLiteral("eac3"),
               QStringLiteral("flac"),     QStringLiteral("wav"),    QStringLiteral("webvtt")};
  return s;
}

QString VideoPlayerSettings::trustFile(const QString& extraRootPem) {
  static const QString systemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  const QString system = QFileInfo::exists(systemBundle) ? systemBundle : QString();
  if (extraRootPem.isEmpty()) return system;
  // The player's TLS takes one file, which replaces the system's roots: write both into one.
  static QMutex lock;
  // Holds each file until the process ends: QTemporaryFile deletes its file when destroyed, and
  // the path handed out would then point to nothing.
  static QHash<QString, std::shared_ptr<QTemporaryFile>> made;
  // Held while writing too, so a second caller with the same root waits and gets the finished
  // file.
  const QMutexLocker locked(&lock);
  if (auto found = made.value(extraRootPem)) return found->fileName();
  auto file =
      std::make_shared<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("lyrano-roots-XXXXXX.pem")));
  QFile extra(extraRootPem);
  QFile roots(system);
  // On failure nothing is stored in the map, so the next call tries again.
  if (!file->open() || !extra.open(QIODevice::ReadOnly)) return system;
  // The newline keeps the first PEM header of the extra root on its own line when the bundle does
  // not end with one.
  if (!system.isEmpty() && roots.open(QIODevice::ReadOnly)) file->write(roots.readAll() + '\n');
  file->write(extra.readAll());
  // The file stays open here while others read it by name, so buffered bytes must reach the disk
  // first.
  file->flush();
  made.insert(extraRootPem, file);
  return file->fileName();
}

// With the default list, "clip.mkv" passes through its "file" entry and an https address through
// its own, while a udp address is refused although udp is listed.
bool VideoPlayerSettings::permits(const QString& target) const {
  if (target.isEmpty()) return false;
  const QUrl url(target);
  const QString scheme = url.scheme().toLower();
  // mpv opens plain paths (and anything it does not know as an address) as local files.
  if (scheme.isEmpty() || scheme == QLatin1String("file"))
    return protocolWhitelist.contains(QStringLiteral("file"));
  // Other protocols in the list serve what a stream opens inside itself, not what is opened.
  return protocolWhitelist.contains(scheme) &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

// Passed to mpv when observing and returned as reply_userdata, which is how drainEvents() tells
// the properties apart. Counting starts at 1 because command() uses 0.
enum Observed : uint64_t { TimePos = 1, Duration, Pause, Volume, Width, Height, EofReached };

void setOption(mpv_handle* mpv, const char* name, const QString& value) {
  mpv_set_option_string(mpv, name, value.toUtf8().constData());
}

// Key-value options ("protocol_whitelist=a,b,c") passed as a map so the commas need no quoting.
void setLavfOptions(mpv_handle* mpv, const char* option,
                    const QList<std::pair<QByteArray, QByteArray>>& values) {
  // Entries and keys only borrow the bytes held in the passed list, which must therefore outlive
  // the mpv_set_option call. The casts satisfy mpv's structs; mpv copies the data.
  std::vector<mpv_node> entries(size_t(values.size()));
  std::vector<char*> keys;
  for (qsizetype i = 0; i < values.size(); ++i) {
    entries[size_t(i)].format = MPV_FORMAT_STRING;
    entries[size_t(i)].u.string = const_cast<char*>(values[i].second.constData());
    keys.push_back(const_cast<char*>(values[i].first.constData()));
  }
  // Key and value pair up by index: with protocol_whitelist and max_redirects set, the list has
  // two entries in that order.
  mpv_node_list list{int(values.size()), entries.data(), keys.data()};
  mpv_node map;
  map.format = MPV_FORMAT_NODE_MAP;
  map.u.list = &list;
  mpv_set_option(mpv, option, MPV_FORMAT_NODE, &map);
}

// Queues the command without blocking the caller. The reply event falls into the default case of
// drainEvents(), so success shows through property changes and file events instead.
void command(mpv_handle* mpv, std::initializer_list<QByteArray> words) {
  // The copies keep the pointers in argv valid until mpv has taken the command; mpv finds the end
  // of the words by the closing null.
  std::vector<QByteArray> held(words);
  std::vector<const char*> argv;
  for (const QByteArray& w : held) argv.push_back(w.constData());
  argv.push_back(nullptr);
  mpv_command_async(mpv, 0, argv.data());
}

}  // namespace

// The options must be set between mpv_create() and mpv_initialize(), because several of them are
// read at start. If either call fails, the handle stays null, disposed() is true and error() says
// why.
VideoPlayer::VideoPlayer(VideoPlayerSettings settings, QObject* parent)
    : QObject(parent), config(std::move(settings)), inhibitor(new ScreenSaverInhibitor(this)) {
  // mpv reads numbers with the C locale; Qt may have switched LC_NUMERIC.
  std::setlocale(LC_NUMERIC, "C");
  mpv = mpv_create();
  if (!mpv) {
    lastError = QStringLiteral("mpv unavailable");
    return;
  }
  // Frames go to the render API, where a surface fetches them, instead of to a window of mpv's
  // own.
  setOption(mpv, "vo", QStringLiteral("libmpv"));
  setOption(mpv, "hwdec", QStringLiteral("no"));
  // Keeps the core running with no file, as it is from here until the first load().
  setOption(mpv, "idle", QStringLiteral("yes"));
  // At the end the file stays open and eof-reached turns true, which sets `ended` and lets
  // togglePause() seek back to the start.
  setOption(mpv, "keep-open", QStringLiteral("yes"));
  // Without a working audio device the video still plays, against a silent output.
  setOption(mpv, "audio-fallback-to-null", QStringLiteral("yes"));
  setOption(mpv, "input-default-bindings", QStringLiteral("no"));
  setOption(mpv, "input-vo-keyboard", QStringLiteral("no"));
  setOption(mpv, "osc", QStringLiteral("no"));
  setOption(mpv, "msg-level", QStringLiteral("all=") + config.logLevel);
  setOption(mpv, "demuxer-max-bytes", QString::number(config.demuxerBufferBytes));
  setOption(mpv, "ytdl", config.ytdl ? QStringLiteral("yes") : QStringLiteral("no"));
  setOption(mpv, "load-scripts", config.loadScripts ? QStringLiteral("yes") : QStringLiteral("no"));
  if (!config.mediaTitle.isEmpty()) setOption(mpv, "force-media-title", config.mediaTitle);
  setOption(mpv, "tls-verify", config.tlsVerify ? QStringLiteral("yes") : QStringLiteral("no"));
  if (!config.tlsCaFile.isEmpty()) setOption(mpv, "tls-ca-file", config.tlsCaFile);
  const QByteArray whitelist = config.protocolWhitelist.join(QLatin1Char(',')).toUtf8();
  QList<std::pair<QByteArray, QByteArray>> lavf{{"protocol_whitelist", whitelist}};
  if (config.maxRedirects >= 0) lavf.append({"max_redirects", QByteArray::number(config.maxRedirects)});
  setLavfOptions(mpv, "stream-lavf-o", lavf);
  // The format list is added after stream-lavf-o has been set, because it concerns the demuxer
  // alone. The demuxer also gets the protocol and redirect limits, since a format such as HLS
  // opens further addresses itself.
  if (!config.formats.isEmpty()) {
    setOption(mpv, "demuxer", QStringLiteral("lavf"));
    lavf.append({"format_whitelist", config.formats.join(QLatin1Char(',')).toUtf8()});
  }
  setLavfOptions(mpv, "demuxer-lavf-o", lavf);
  if (mpv_initialize(mpv) < 0) {
    mpv_destroy(mpv);
    mpv = nullptr;
    lastError = QStringLiteral("mpv failed to start");
    return;
  }
  mpv_request_log_messages(mpv, config.logLevel.toUtf8().constData());
  // mpv also reports each observed property once at the start, so the fields fill without a
  // separate query.
  mpv_observe_property(mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv, Pause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv, Volume, "volume", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv, Width, "width", MPV_FORMAT_INT64);
  mpv_observe_property(mpv, Height, "height", MPV_FORMAT_INT64);
  mpv_observe_property(mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
  // Called on mpv's threads: only post to the loop. Cleared before the core goes.
  mpv_set_wakeup_callback(
      mpv,
      [](void* self) {
        // mpv's API must not be called from inside this callback; the queued call drains the
        // events later on the player's thread.
        QMetaObject::invokeMethod(static_cast<VideoPlayer*>(self), &VideoPlayer::drainEvents,
                                  Qt::QueuedConnection);
      },
      this);
}

VideoPlayer::~VideoPlayer() { dispose(); }

// Being unpaused is not enough: between open() and the file-loaded event this is false, so the
// display is not kept awake for a file that has not loaded.
bool VideoPlayer::playing() const { return mpv && loaded && !pausedFlag && !ended; }

bool VideoPlayer::open(const QString& target, bool startPaused, const QVariantMap& headers) {
  if (!mpv || !config.permits(target)) return false;
  const QUrl url(target);
  const bool address = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
  // A relative path is made absolute now, because loading may wait for a surface and the working
  // directory could change meanwhile.
  const QString path =
      address ? target : QFileInfo(url.isLocalFile() ? url.toLocalFile() : target).absoluteFilePath();
  QStringList fields;
  QString agent;
  QString referrer;
  // User-Agent and Referer have mpv properties of their own; the rest become list entries.
  // User-Agent "A" and X-Id "7" give agent "A" and the field "X-Id: 7".
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    const QString value = it.value().toString();
    if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
      agent = value;
    else if (it.key().compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
      referrer = value;
    // mpv splits this list at commas; a header whose value holds one cannot be passed safely.
    else if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('\n')))
      fields << it.key() + QStringLiteral(": ") + value;
  }
  // All three are written even when empty, or the headers of the previous target would go out with
  // this one.
  mpv_set_property_string(mpv, "user-agent", agent.toUtf8().constData());
  mpv_set_property_string(mpv, "referrer", referrer.toUtf8().constData());
  mpv_set_property_string(mpv, "http-header-fields", fields.join(QLatin1Char(',')).toUtf8().constData());
  // Pause is set before the file loads, so that a paused start does not play its first moments.
  int flag = startPaused ? 1 : 0;
  mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
  pausedFlag = startPaused;
  firstFrameShown = false;
  loaded = false;
  ended = false;
  positionMs = 0;
  durationMs = 0;
  width = height = 0;
  lastError.clear();
  // Replaces a target that is still waiting, so the last open() wins.
  pendingTarget = path.toUtf8();
  if (outputs > 0) load();
  // `loaded` was just cleared, so this gives up the inhibit of the previous file until the new one
  // has loaded.
  updateInhibit();
  Q_EMIT changed();
  return true;
}

void VideoPlayer::load() {
  if (!mpv || pendingTarget.isEmpty()) return;
  command(mpv, {"loadfile", pendingTarget, "replace"});
  // Cleared so that a further surface attaching later does not start the file again.
  pendingTarget.clear();
}

// Counts the surfaces drawing this player. With two attached, losing one leaves 1 and playback
// goes on; the count does not fall below 0.
void VideoPlayer::noteOutput(bool attached) {
  outputs = qMax(0, outputs + (attached ? 1 : -1));
  if (outputs > 0) load();
}

void VideoPlayer::play() {
  if (!mpv) return;
  int flag = 0;
  mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
  pausedFlag = false;
  updateInhibit();
  Q_EMIT changed();
}

void VideoPlayer::pause() {
  if (!mpv) return;
  int flag = 1;
  mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
  pausedFlag = true;
  updateInhibit();
  Q_EMIT changed();
}

// At the end of the file the button restarts it. `ended` stays true until mpv reports eof-reached
// false, so playing() turns true in drainEvents() and not yet in play().
void VideoPlayer::togglePause() {
  if (pausedFlag || ended) {
    if (ended) seek(0);
    play();
  } else {
    pause();
  }
}

void VideoPlayer::seek(qint64 ms) {
  if (!mpv) return;
  // Milliseconds become seconds with three decimals: 12345 gives "12.345" and -5 gives "0.000".
  // The position field follows with mpv's next time-pos event.
  command(mpv, {"seek", QByteArray::number(double(qMax<qint64>(0, ms)) / 1000.0, 'f', 3), "absolute"});
}

void VideoPlayer::setVolume(double value) {
  if (!mpv) return;
  // 130 becomes 100 and -5 becomes 0.
  double v = qBound(0.0, value, 100.0);
  mpv_set_property(mpv, "volume", MPV_FORMAT_DOUBLE, &v);
  volumeLevel = v;
  Q_EMIT changed();
}

void VideoPlayer::dispose() {
  if (!mpv) return;
  mpv_handle* core = mpv;
  // Cleared first: a drainEvents() call already queued then finds no core, and surfaces asking for
  // the handle get null.
  mpv = nullptr;
  mpv_set_wakeup_callback(core, nullptr, nullptr);
  const char* stop[] = {"stop", nullptr};
  // Waits for the stop, so playback ends here even if a surface's handle keeps the core alive a
  // little longer.
  mpv_command(core, stop);
  // A surface may still hold its own handle on the core; the core ends with the last handle.
  mpv_destroy(core);
  inhibitor->setActive(false);
  loaded = false;
  // Comes last so that listeners see the settled state; VideoSurface drops its binding on this
  // signal.
  Q_EMIT changed();
}

// 3725000 ms is 3725 s, so h = 1, m = 62 % 60 = 2, s = 5 and the text is "1:02:05". Part seconds
// are cut off (59999 gives "00:59") and negative input gives "00:00".
QString VideoPlayer::clock(qint64 ms) {
  const qint64 total = qMax<qint64>(0, ms) / 1000;
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// Emits changed() once per opened file, not for each frame; open() resets the flag.
void VideoPlayer::noteFrameRendered() {
  // The frame may be reported before mpv's own events about the file: a drawn frame is proof enough.
  if (!mpv || firstFrameShown) return;
  firstFrameShown = true;
  Q_EMIT changed();
}

// Cheap to call after every state change, since setActive() ignores a repeated value.
void VideoPlayer::updateInhibit() { inhibitor->setActive(playing()); }

// One wakeup can stand for many events, so this reads until the queue is empty and emits a single
// changed() for the batch.
void VideoPlayer::drainEvents() {
  bool dirty = false;
  while (mpv) {
    // The zero timeout returns at once. The event belongs to mpv and is valid until the next
    // mpv_wait_event(), so its data is copied out within this pass.
    mpv_event* event = mpv_wait_event(mpv, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_FILE_LOADED:
        loaded = true;
        dirty = true;
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        // Other reasons, such as a stop or a replacement by the next file, leave the state alone;
        // open() has already reset it.
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
          lastError = QString::fromUtf8(mpv_error_string(end->error));
          loaded = false;
          dirty = true;
        }
        break;
      }
      case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<mpv_event_log_message*>(event->data);
        qWarning("mpv [%s] %s", msg->prefix, QByteArray(msg->text).trimmed().constData());
        break;
      }
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<mpv_event_property*>(event->data);
        // mpv sends no value while a property is unavailable, as with no file loaded. Times and
        // sizes then fall back to 0 and `ended` to false, while pause and volume keep their last
        // value.
        const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
        switch (event->reply_userdata) {
          case TimePos:
            positionMs = has ? qRound64(*static_cast<double*>(prop->data) * 1000.0) : 0;
            break;
          case Duration:
            durationMs = has ? qRound64(*static_cast<double*>(prop->data) * 1000.0) : 0;
            break;
          case Pause:
            if (has) pausedFlag = *static_cast<int*>(prop->data) != 0;
            break;
          case Volume:
            if (has) volumeLevel = *static_cast<double*>(prop->data);
            break;
          case Width:
            width = has ? int(*static_cast<int64_t*>(prop->data)) : 0;
            break;
          case Height:
            height = has ? int(*static_cast<int64_t*>(prop->data)) : 0;
            break;
          case EofReached:
            ended = has && *static_cast<int*>(prop->data) != 0;
            break;
          default:
            break;
        }
        dirty = true;
        break;
      }
      default:
        break;
    }
  }
  if (dirty) {
    updateInhibit();
    Q_EMIT changed();
  }
}
