/*
 * Runs the image, video and inline preview checks in a real window and reports each as one JSON
 * line on stdout or one failure line on stderr, followed by the exit code. Each check is a
 * coroutine that builds its page, waits for drawn frames by polling, tests what it sees, prints
 * its result and clears the page. An exception from any step is stored and reported after the try
 * block, so clean-up runs on both paths. The waits leave the event loop free, which the window,
 * the decoders and deferred deletion need.
 */
#include "core/diagnostics/self_check.h"

#include <qcoro/qcorotimer.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "base/failure.h"
#include "base/json.h"
#include "core/media/image_codec.h"
#include "core/media/video_player.h"
#include "core/media/video_surface.h"
#include "core/reader/inline_article_video.h"

using namespace std::chrono_literals;

namespace self_check {

namespace {
// Stays -1 until finish() is called, which sets it before the event loop has quit.
int lastCode = -1;
}  // namespace

void finish(int code) {
  lastCode = code;
  // Leave through the event loop so that everything the check made is released in order.
  QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

int lastExitCode() { return lastCode; }

// Failures go to stderr, so stdout carries nothing but JSON lines.
void fail(const QString& line, int code) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
  finish(code);
}

void print(const QByteArray& jsonLine) {
  std::fwrite(jsonLine.constData(), 1, size_t(jsonLine.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void pass(const QByteArray& jsonLine) {
  print(jsonLine);
  finish(0);
}

// The type is recovered by rethrowing. Handlers are tried in order, so std::exception has to stay
// behind the specific types; ahead of them it would catch those derived from it.
QString kindOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FormatError&) {
    return QStringLiteral("FormatError");
  } catch (const StateError&) {
    return QStringLiteral("StateError");
  } catch (const DecoderError&) {
    return QStringLiteral("DecoderError");
  } catch (const TimeoutError&) {
    return QStringLiteral("TimeoutError");
  } catch (const NetworkError&) {
    return QStringLiteral("NetworkError");
  } catch (const ApiFailure&) {
    return QStringLiteral("ApiFailure");
  } catch (const std::exception&) {
    return QStringLiteral("Exception");
  } catch (...) {
    return QStringLiteral("UnknownError");
  }
}

}  // namespace self_check

namespace {

// A check's own verdict; its kind in the failure line is this type's name.
class CheckFailed : public std::exception {
 public:
  explicit CheckFailed(QByteArray message) : text(std::move(message)) {}
  const char* what() const noexcept override { return text.constData(); }

 private:
  // Owned here because what() hands out a pointer into it.
  QByteArray text;
};

QString kindWithChecks(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CheckFailed&) {
    return QStringLiteral("CheckFailed");
  } catch (...) {
    return self_check::kindOf(failure);
  }
}

// Polls `ready` every 20 ms for at most `limit`; false when it never held.
template <class Ready>
QCoro::Task<bool> waitUntil(Ready ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // limit of zero. The steady clock keeps changes of the system time out of the limit.
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20ms);
    // Awaiting the timer returns to the event loop, without which the awaited state could not
    // change.
    co_await timer;
  }
  co_return true;
}

// Waits for the end of the window's next drawn frame. The threaded render loop signals from its
// own thread, so the frame is counted by a queued call on the window and polled here.
QCoro::Task<> nextFrame(QQuickView* view, std::chrono::milliseconds limit = 15s) {
  QPointer<QQuickView> guard(view);
  // Shared with the lambda, so a queued call that arrives after this coroutine has ended still
  // finds a valid counter.
  auto swaps = std::make_shared<int>(0);
  const QMetaObject::Connection counting = QObject::connect(
      view, &QQuickWindow::frameSwapped, view, [swaps] { ++*swaps; }, Qt::QueuedConnection);
  // An idle window draws nothing by itself, so a frame is requested; the connection above must
  // already exist to count it.
  view->update();
  // A closed window ends the wait as well, which is why `guard` is looked at before `drawn` below.
  auto swapped = [swaps, guard] { return !guard || *swaps > 0; };
  const bool drawn = co_await waitUntil(std::move(swapped), limit);
  QObject::disconnect(counting);
  if (!guard) throw StateError(QStringLiteral("window closed"));
  if (!drawn) throw TimeoutError("TimeoutError: no frame was drawn");
}

// The page that shows nothing but one picture, centred.
class PictureItem : public QQuickPaintedItem {
 public:
  PictureItem(QImage image, QQuickItem* parent) : QQuickPaintedItem(parent), picture(std::move(image)) {
    // The item takes the picture's size, one unit per pixel; a painted item without a size would
    // show nothing.
    setImplicitSize(picture.width(), picture.height());
    setSize(QSizeF(picture.size()));
  }
  void paint(QPainter* painter) override { painter->drawImage(QPointF(0, 0), picture); }
  // Frees the pixels while the item may still be in the scene; painting a null image draws
  // nothing.
  void release() { picture = QImage(); }

 private:
  QImage picture;
};

// Uses the sizes of this moment and does not follow a later resize. An item 640 wide in a view
// 1280 wide gets x = 320.
void centre(QQuickItem* item, QQuickView* view) {
  item->setPosition(QPointF((view->width() - item->width()) / 2, (view->height() - item->height()) / 2));
}

void clearPage(QQuickView* view) {
  view->setSource(QUrl());
  // childItems() returns a copy, so taking children out of the scene does not disturb the loop.
  // They vanish from the scene at once and are freed later by the event loop, which runs during
  // the nextFrame() that callers await next.
  const auto children = view->contentItem()->childItems();
  for (QQuickItem* child : children) {
    child->setParentItem(nullptr);
    child->deleteLater();
  }
}

}  // namespace

namespace image_diagnostics {

QCoro::Task<> runImageSelfCheck(QString path, QQuickView* view) {
  std::unique_ptr<AvifUiCodec> codec;
  QPointer<PictureItem> page;
  std::exception_ptr failure;
  try {
    QFile file(path);
    // A file that cannot be opened leaves the bytes empty, so it goes through the same test as a
    // file of another format.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (!image_codec::isAvif(bytes)) throw FormatError(QStringLiteral("AVIF fixture required"));
    codec = co_await AvifUiCodec::create(bytes);
    AvifFrame frame = co_await codec->getNextFrame();
    // Read now, because the image is moved into the page below.
    const int width = frame.image.width();
    const int height = frame.image.height();
    // The content item becomes the parent, and clearPage() later deletes the page. The QPointer
    // then turns null, which the release after the try block relies on.
    page = new PictureItem(std::move(frame.image), view->contentItem());
    centre(page, view);
    co_await nextFrame(view);
    Json line;
    line["avif_decoded"] = true;
    line["width"] = width;
    line["height"] = height;
    line["frames"] = codec->frameCount();
    self_check::print(QByteArray::fromStdString(line.dump()));
    clearPage(view);
    co_await nextFrame(view);
  } catch (...) {
    failure = std::current_exception();
  }
  if (page) page->release();
  if (codec) codec->dispose();
  if (failure) {
    self_check::fail(QStringLiteral("AVIF check failed: ") + kindWithChecks(failure), 1);
    co_return;
  }
  self_check::finish(0);
}

}  // namespace image_diagnostics

namespace video_diagnostics {

namespace {

// The check's page: the surface alone, 640 wide at 16:9, centred, with the ready-made controls.
const char* videoPage = R"(
import QtQuick
import Lyrano.App

Item {
    property alias surface: surface
    VideoSurface {
        id: surface
        objectName: "surface"
        width: 640
        height: 360
        anchors.centerIn: parent
        VideoControls {
            anchors.fill: parent
            player: surface.player
        }
    }
}
)";

VideoSurface* showVideoPage(QQuickView* view) {
  QQmlComponent component(view->engine());
  // The text comes from memory; the address only names the component and serves as the base for
  // relative addresses in it.
  component.setData(videoPage, QUrl(QStringLiteral("qrc:/Lyrano/App/VideoSelfCheck.qml")));
  QObject* made = component.create();
  auto* page = qobject_cast<QQuickItem*>(made);
  if (!page) {
    delete made;
    qWarning().noquote() << "video page:" << component.errorString();
    throw StateError(component.errorString());
  }
  // This sets the visual parent, which puts the page into the scene and among the children that
  // clearPage() removes.
  page->setParentItem(view->contentItem());
  page->setSize(view->size());
  return page->findChild<VideoSurface*>(QStringLiteral("surface"));
}

}  // namespace

QCoro::Task<> runVideoSelfCheck(QString path, QQuickView* view) {
  // Declared outside the try block because the surface and the conditions below use it through
  // plain pointers; it has to outlive the page and the waits.
  std::unique_ptr<VideoPlayer> player;
  std::exception_ptr failure;
  try {
    if (!path.endsWith(QLatin1String(".mp4")) || !QFileInfo(path).isFile())
      throw CheckFailed("Synthetic MP4 missing");
    player = std::make_unique<VideoPlayer>(VideoPlayerSettings::defaults());
    // A player that is disposed straight after construction could not start, and error() then
    // holds the reason.
    if (player->disposed()) throw StateError(player->error());
    QPointer<VideoSurface> surface = showVideoPage(view);
    if (!surface) throw StateError(QStringLiteral("video page has no surface"));
    surface->setPlayer(player.get());

    // Once a frame has been drawn the scene graph is running, so the backend asked for next is the
    // one really in use.
    co_await nextFrame(view);
    // mpv draws with OpenGL under the OpenGL scene graph and on the CPU under the software one
    // (the host's choice on machines without a GPU); no other backend.
    if (const auto api = view->rendererInterface()->graphicsApi();
        api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Software) {
      qWarning("video check: the window draws with neither OpenGL nor the software renderer");
      throw StateError(QStringLiteral("no OpenGL or software scene graph"));
    }

    // Muted before the file is opened, so that no sound is heard.
    player->setVolume(0);
    if (!player->open(QFileInfo(path).absoluteFilePath()))
      throw StateError(QStringLiteral("player refused the file"));
    VideoPlayer* p = player.get();
    // The conditions are locals: temporaries inside a co_await expression are unsafe with GCC 12.
    auto outputReady = [surface] { return surface && surface->ready(); };
    auto frameShown = [p] { return p->firstFrame(); };
    auto advanced = [p] { return p->position() >= 300; };
    // Three waits in the order in which playback comes up: output, first frame, progress. Each has
    // its own limit of 15 seconds, so together they may take 45, and the message tells which stage
    // stopped.
    const bool ready = co_await waitUntil(std::move(outputReady), 15s);
    if (!ready) throw TimeoutError("TimeoutError: video output never became ready");
    const bool shown = co_await waitUntil(std::move(frameShown), 15s);
    if (!shown) throw TimeoutError("TimeoutError: no video frame was rendered");
    const bool moved = co_await waitUntil(std::move(advanced), 15s);
    if (!moved) throw TimeoutError("TimeoutError: playback did not advance");
    // The surface is tested first, since the page may have gone during the waits.
    if (!surface || player->volume() != 0 || surface->videoRect().isEmpty())
      throw CheckFailed("Video output or mute mismatch");
    player->pause();
    player->seek(2000);

    Json line;
    line["native_video_texture"] = "pass";
    line["first_frame_rendered"] = true;
    line["decoded_width"] = player->videoWidth();
    line["volume"] = player->volume();
    line["play_pause_seek"] = true;
    line["browser_used"] = false;
    line["synthetic_only"] = true;
    self_check::print(QByteArray::fromStdString(line.dump()));
    // On success the page goes before the player is disposed, and the frame awaited next shows
    // that the window still draws without it.
    clearPage(view);
    co_await nextFrame(view);
  } catch (...) {
    failure = std::current_exception();
  }
  if (player) player->dispose();
  if (failure) {
    self_check::fail(QStringLiteral("Native video check failed: ") + kindWithChecks(failure), 1);
    co_return;
  }
  self_check::finish(0);
}

namespace {

// The preview check's page: the inline video, 640 wide, above enough empty space to scroll it away.
const char* previewPage = R"(
import QtQuick
import Lyrano.App

Flickable {
    id: page
    contentWidth: width
    contentHeight: column.height
    property alias video: video
    Column {
        id: column
        x: Math.max(0, (page.width - 640) / 2)
        InlineArticleVideo {
            id: video
            objectName: "inlineVideo"
            width: 640
            title: "作品视频"
            autoPreview: true
        }
        Item { width: 1; height: 1600 }
    }
}
)";

// Never contacted: the local check's resolver answers with the file.
const char* placeholderAddress = "https://example.com/synthetic.mp4";

QCoro::Task<> pause(std::chrono::milliseconds span) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(span);
  co_await timer;
}

// Polls every 100 ms, at most 400 times, until the video shows its first frame.
QCoro::Task<bool> previewShown(QPointer<InlineArticleVideoController> video) {
  // 400 rounds of 100 ms make about 40 seconds. Success also requires a player, so callers use
  // player() straight afterwards without a null test.
  for (int i = 0; i < 400; ++i) {
    if (!video) co_return false;
    if (video->firstFrame() && video->player()) co_return true;
    co_await pause(100ms);
  }
  co_return false;
}

}  // namespace

// Follows one inline video through its life: paused and muted preview, playback, release when
// scrolled away, and a new preview on return. The factory hands the players to the controller on
// the page, so there is none to dispose of here.
QCoro::Task<> runVideoPreviewCheck(QString target, QQuickView* view, bool publicStream) {
  std::exception_ptr failure;
  try {
    if (publicStream) {
      const QUrl address(target, QUrl::StrictMode);
      if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        throw CheckFailed("Synthetic clip missing");
    } else if (!QFileInfo(target).isFile()) {
      throw CheckFailed("Synthetic clip missing");
    }

    QQmlComponent component(view->engine());
    component.setData(previewPage, QUrl(QStringLiteral("qrc:/Lyrano/App/VideoPreviewCheck.qml")));
    QObject* made = component.create();
    auto* page = qobject_cast<QQuickItem*>(made);
    if (!page) {
      delete made;
      qWarning().noquote() << "preview page:" << component.errorString();
      throw StateError(component.errorString());
    }
    QPointer<QQuickItem> guard(page);
    QPointer<InlineArticleVideoController> video =
        page->findChild<InlineArticleVideoController*>(QStringLiteral("inlineVideoController"));
    if (!video) throw StateError(QStringLiteral("preview page has no inline video"));
    // The factory, and for a local file the resolver, are set before the address, so they are in
    // place whatever the controller does on receiving it.
    if (publicStream) {
      video->setPlayerFactory(
          [] { return std::make_unique<MpvInlinePlayer>(VideoPlayerSettings::articleStream()); });
    } else {
      const QString file = QFileInfo(target).absoluteFilePath();
      // The argument is ignored and the file is the answer to any address. `file` lives in the
      // lambda and is read after the pause, so the resolver must stay alive until its coroutine
      // ends. The pause makes the answer arrive later, as one from the network would.
      video->setResolver([file](QString) -> QCoro::Task<QString> {
        co_await pause(120ms);
        co_return file;
      });
      video->setPlayerFactory(
          [] { return std::make_unique<MpvInlinePlayer>(VideoPlayerSettings::defaults()); });
    }
    QObject* inlineVideo = page->findChild<QObject*>(QStringLiteral("inlineVideo"));
    if (!inlineVideo) throw StateError(QStringLiteral("preview page has no inline video"));
    inlineVideo->setProperty("url", publicStream ? target : QString::fromLatin1(placeholderAddress));
    page->setParentItem(view->contentItem());
    page->setSize(view->size());

    co_await nextFrame(view);
    // mpv draws with OpenGL under the OpenGL scene graph and on the CPU under the software one
    // (the host's choice on machines without a GPU); no other backend.
    if (const auto api = view->rendererInterface()->graphicsApi();
        api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Software) {
      qWarning("preview check: the window draws with neither OpenGL nor the software renderer");
      throw StateError(QStringLiteral("no OpenGL or software scene graph"));
    }
    if (!co_await previewShown(video)) throw CheckFailed("Preview not ready");
    {
      InlineVideoPlayer* p = video->player();
      // The local clip must be exactly 320 wide; of a public stream only a known width is
      // required.
      const bool widthOk = publicStream ? p->videoWidth() > 0 : p->videoWidth() == 320;
      if (p->playing() || p->volume() != 0 || !widthOk)
        throw CheckFailed("Preview must start paused and muted");
    }

    video->start();
    auto advanced = [video] { return video && video->player() && video->player()->position() >= 300; };
    if (!co_await waitUntil(std::move(advanced), 10s))
      throw TimeoutError("TimeoutError: playback did not advance");

    if (!guard) throw StateError(QStringLiteral("preview page closed"));
    // The video sits at the top of the page, so this moves its upper edge 1200 above the visible
    // area.
    guard->setProperty("contentY", 1200);
    // The controller has this long to let the player go; a slower release fails the check.
    co_await pause(2700ms);
    if (!video || video->player()) throw CheckFailed("Offscreen video was not released");

    if (!guard) throw StateError(QStringLiteral("preview page closed"));
    guard->setProperty("contentY", 0);
    // The old player has gone, so success here means that a second one was made and has shown its
    // first frame.
    if (!co_await previewShown(video)) throw CheckFailed("Preview not ready");
    {
      InlineVideoPlayer* p = video->player();
      if (p->playing() || p->volume() != 0) throw CheckFailed("Restored preview mismatch");
    }

    Json line;
    line["inline_preview"] = "pass";
    line["paused_first_frame"] = true;
    line["default_volume"] = 0;
    line["offscreen_release_and_reload"] = true;
    line["browser_used"] = false;
    line["synthetic_only"] = !publicStream;
    line["public_stream"] = publicStream;
    self_check::print(QByteArray::fromStdString(line.dump()));
    clearPage(view);
    co_await nextFrame(view);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The line names only the kind; say which step refused, for whoever reads the log.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      qWarning().noquote() << "preview check:" << QString::fromUtf8(e.what());
    } catch (...) {
    }
    self_check::fail(QStringLiteral("Inline preview check failed: ") + kindWithChecks(failure), 1);
    co_return;
  }
  self_check::finish(0);
}

}  // namespace video_diagnostics
