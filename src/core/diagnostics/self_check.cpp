#include "core/diagnostics/self_check.h"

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
#include <qcoro/qcorotimer.h>

#include "core/json/json.h"
#include "core/media/image_codec.h"
#include "core/media/video_player.h"
#include "core/media/video_surface.h"
#include "core/net/api.h"

using namespace std::chrono_literals;

namespace self_check {

namespace {
int lastCode = -1;
}  // namespace

void finish(int code) {
  lastCode = code;
  // Leave through the event loop so that everything the check made is released in order.
  QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

int lastExitCode() { return lastCode; }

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
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20ms);
    co_await timer;
  }
  co_return true;
}

// Waits for the end of the window's next drawn frame. The threaded render loop signals from its
// own thread, so the frame is counted by a queued call on the window and polled here.
QCoro::Task<> nextFrame(QQuickView* view, std::chrono::milliseconds limit = 15s) {
  QPointer<QQuickView> guard(view);
  auto swaps = std::make_shared<int>(0);
  const QMetaObject::Connection counting =
      QObject::connect(view, &QQuickWindow::frameSwapped, view, [swaps] { ++*swaps; }, Qt::QueuedConnection);
  view->update();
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
    setImplicitSize(picture.width(), picture.height());
    setSize(QSizeF(picture.size()));
  }
  void paint(QPainter* painter) override { painter->drawImage(QPointF(0, 0), picture); }
  void release() { picture = QImage(); }

 private:
  QImage picture;
};

void centre(QQuickItem* item, QQuickView* view) {
  item->setPosition(QPointF((view->width() - item->width()) / 2, (view->height() - item->height()) / 2));
}

void clearPage(QQuickView* view) {
  view->setSource(QUrl());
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
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (!image_codec::isAvif(bytes)) throw FormatError(QStringLiteral("AVIF fixture required"));
    codec = co_await AvifUiCodec::create(bytes);
    AvifFrame frame = co_await codec->getNextFrame();
    const int width = frame.image.width();
    const int height = frame.image.height();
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
  component.setData(videoPage, QUrl(QStringLiteral("qrc:/Lyrano/App/VideoSelfCheck.qml")));
  QObject* made = component.create();
  auto* page = qobject_cast<QQuickItem*>(made);
  if (!page) {
    delete made;
    qWarning().noquote() << "video page:" << component.errorString();
    throw StateError(component.errorString());
  }
  page->setParentItem(view->contentItem());
  page->setSize(view->size());
  return page->findChild<VideoSurface*>(QStringLiteral("surface"));
}

}  // namespace

QCoro::Task<> runVideoSelfCheck(QString path, QQuickView* view) {
  std::unique_ptr<VideoPlayer> player;
  std::exception_ptr failure;
  try {
    if (!path.endsWith(QLatin1String(".mp4")) || !QFileInfo(path).isFile()) throw CheckFailed("Synthetic MP4 missing");
    // mpv draws with OpenGL; the scene graph must too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    player = std::make_unique<VideoPlayer>(VideoPlayerSettings::defaults());
    if (player->disposed()) throw StateError(player->error());
    QPointer<VideoSurface> surface = showVideoPage(view);
    if (!surface) throw StateError(QStringLiteral("video page has no surface"));
    surface->setPlayer(player.get());

    co_await nextFrame(view);
    if (view->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
      qWarning("video check: the window does not draw with OpenGL (QT_QUICK_BACKEND set?)");
      throw StateError(QStringLiteral("no OpenGL scene graph"));
    }

    player->setVolume(0);
    if (!player->open(QFileInfo(path).absoluteFilePath())) throw StateError(QStringLiteral("player refused the file"));
    VideoPlayer* p = player.get();
    // The conditions are locals: temporaries inside a co_await expression are unsafe with GCC 12.
    auto outputReady = [surface] { return surface && surface->ready(); };
    auto frameShown = [p] { return p->firstFrame(); };
    auto advanced = [p] { return p->position() >= 300; };
    const bool ready = co_await waitUntil(std::move(outputReady), 15s);
    if (!ready) throw TimeoutError("TimeoutError: video output never became ready");
    const bool shown = co_await waitUntil(std::move(frameShown), 15s);
    if (!shown) throw TimeoutError("TimeoutError: no video frame was rendered");
    const bool moved = co_await waitUntil(std::move(advanced), 15s);
    if (!moved) throw TimeoutError("TimeoutError: playback did not advance");
    if (!surface || player->volume() != 0 || surface->videoRect().isEmpty()) throw CheckFailed("Video output or mute mismatch");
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

// Needs the inline article video, which is not here yet.
QCoro::Task<> runVideoPreviewCheck(QString, QQuickView*, bool) {
  self_check::fail(QStringLiteral("Inline preview check failed: UnsupportedError"), 1);
  co_return;
}

}  // namespace video_diagnostics
