/*
 * Shows a player's picture in Qt Quick, drawing through mpv's render API with OpenGL or, under
 * Qt's software renderer, into an image. Each change of player or its disposal raises a generation
 * number, and the drawing side swaps its mpv handle and render context when it sees a new one.
 * Once a context is open it posts rendererReady() back to the item, which tells the player it has
 * an output and so lets a waiting file load. Posted calls carry their generation, so late ones
 * from an earlier binding are ignored.
 */
#include "core/media/video_surface.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <mutex>

// The renderer lives on the scene graph's thread and may outlive the item by a frame; mpv calls
// back on its own threads. Both reach the item only through this link, which the item cuts when it
// goes. Posted calls to a destroyed item are dropped by Qt.
struct SurfaceLink {
  // Guards `item` between the posting threads and the item's destructor.
  std::mutex mutex;
  VideoSurface* item = nullptr;

  // The lock is held until the call is queued, so the item cannot be destroyed between the check
  // and the post. The call itself runs later on the item's thread, without the lock.
  void post(std::function<void(VideoSurface*)> call) {
    std::lock_guard lock(mutex);
    if (!item) return;
    VideoSurface* target = item;
    QMetaObject::invokeMethod(
        target, [target, call = std::move(call)] { call(target); }, Qt::QueuedConnection);
  }
  // mpv calls this from its own threads, where QQuickItem::update() must not be used; hence the
  // post.
  void requestUpdate() {
    post([](VideoSurface* s) { s->update(); });
  }
};

// One mpv render context over the bound player's core, for either way of drawing. A new binding
// lets go of the old context; the caller opens the new one with its own parameters and draws.
class MpvDrawing {
 public:
  explicit MpvDrawing(std::shared_ptr<SurfaceLink> l) : link(std::move(l)) {}
  ~MpvDrawing() { release(); }
  // Holds two raw mpv pointers that release() frees; a copy would free them twice.
  MpvDrawing(const MpvDrawing&) = delete;
  MpvDrawing& operator=(const MpvDrawing&) = delete;

  // Takes the surface's binding; true when it changed.
  bool follow(VideoSurface* surface) {
    if (surface->binding() == bound) return false;
    release();
    bound = surface->binding();
    // A handle of our own keeps the core alive until the render context is gone, whatever the
    // player does meanwhile.
    if (mpv_handle* core = surface->liveHandle()) client = mpv_create_client(core, "surface");
    // Also true when there is no live player: the old context is gone and both ways of drawing
    // then paint black.
    return true;
  }

  // False after a failed open() too, since that drops the client; a context that cannot be made is
  // not tried again on each frame.
  bool waitsToOpen() const { return client && !context; }
  bool isOpen() const { return context; }

  // Call this where the drawing will happen; for OpenGL, Qt's context must be current.
  void open(mpv_render_param* params, const char* failure) {
    if (!client) return;
    if (mpv_render_context_create(&context, client, params) < 0) {
      context = nullptr;
      qWarning("VideoSurface: %s", failure);
      mpv_destroy(client);
      client = nullptr;
      return;
    }
    // mpv gets a bare pointer to the link. It stays valid because release() frees the context
    // before the `link` member goes.
    mpv_render_context_set_update_callback(
        context, [](void* l) { static_cast<SurfaceLink*>(l)->requestUpdate(); }, link.get());
    // Copied by value, because the posted call may run after this object has moved to another
    // binding or is gone.
    const quint64 generation = bound;
    link->post([generation](VideoSurface* s) { s->rendererReady(generation); });
  }

  // Draws the current frame as `params` say; the surface hears of each new frame of the video.
  void render(mpv_render_param* params) {
    // Asked before drawing, because the answer describes the frame that the next render call will
    // use.
    mpv_render_frame_info info{};
    mpv_render_param query{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    const bool known = mpv_render_context_get_info(context, query) >= 0;
    // A redraw, for example after a resize while paused, repeats an old frame and is not reported.
    const bool fresh =
        known && (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) && !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
    mpv_render_context_update(context);
    mpv_render_context_render(context, params);
    if (fresh) {
      const quint64 generation = bound;
      link->post([generation](VideoSurface* s) { s->frameRendered(generation); });
    }
  }

 private:
  // The render context must go before the handle it was made from, because that handle may be the
  // last one keeping the core alive.
  void release() {
    if (context) mpv_render_context_free(context);
    context = nullptr;
    if (client) mpv_destroy(client);
    client = nullptr;
  }

  std::shared_ptr<SurfaceLink> link;
  mpv_handle* client = nullptr;
  mpv_render_context* context = nullptr;
  quint64 bound = 0;
};

namespace {

// mpv looks up its OpenGL functions by name through this while the render context is created, so a
// context must be current on the calling thread.
void* procAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

class MpvRenderer : public QQuickFramebufferObject::Renderer {
 public:
  explicit MpvRenderer(std::shared_ptr<SurfaceLink> link) : mpv(std::move(link)) {}

  QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
    QOpenGLFramebufferObjectFormat format;
    // A flat picture needs no depth or stencil buffer.
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    return new QOpenGLFramebufferObject(size, format);
  }

  // Qt blocks the GUI thread during this call, so the item can be read here. render() runs without
  // that protection and works from what follow() stored.
  void synchronize(QQuickFramebufferObject* item) override { mpv.follow(static_cast<VideoSurface*>(item)); }

  void render() override {
    QOpenGLFramebufferObject* fbo = framebufferObject();
    if (mpv.waitsToOpen()) {
      mpv_opengl_init_params gl{procAddress, nullptr};
      int advanced = 0;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                   {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                   {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv.open(params, "mpv could not draw with this OpenGL context");
    }
    // No player, a disposed one or a failed context: the buffer is cleared to opaque black, as its
    // content would otherwise be undefined.
    if (!mpv.isOpen()) {
      QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
      QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
      return;
    }
    mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
    int flip = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv.render(params);
    // mpv leaves OpenGL state changed, while Qt's scene graph expects its own defaults when it
    // draws the rest of the window.
    QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  MpvDrawing mpv;
};

}  // namespace

// The same picture drawn by mpv on the CPU, for windows with Qt Quick's software renderer (no GPU):
// each frame lands in an image that the scene graph shows as a texture.
class SoftwareVideoOutput {
 public:
  explicit SoftwareVideoOutput(std::shared_ptr<SurfaceLink> link) : mpv(std::move(link)) {}

  QSGNode* update(VideoSurface* surface, QSGNode* old) {
    // No OpenGL context is needed here, so the render context can be opened at once.
    if (mpv.follow(surface)) {
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv.open(params, "mpv could not draw in software");
    }
    QQuickWindow* window = surface->window();
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
      node = window->createImageNode();
      // The node then deletes the old texture when it gets a new one; otherwise every frame would
      // leak a texture.
      node->setOwnsTexture(true);
    }
    // The image is in device pixels and the node's rectangle in item units: a 640 x 360 item at
    // ratio 1.5 gets a 960 x 540 image, so the picture stays sharp.
    const QSize size = (surface->boundingRect().size() * window->effectiveDevicePixelRatio()).toSize();
    if (size.isEmpty()) return node;
    if (frame.size() != size) frame = QImage(size, QImage::Format_RGB32);
    if (!mpv.isOpen()) {
      frame.fill(Qt::black);
    } else {
      int extent[2] = {frame.width(), frame.height()};
      // Bytes per row, not pixels: 960 pixels of 4 bytes give 3840. The parameters point to these
      // locals, which must live until render() returns.
      size_t stride = size_t(frame.bytesPerLine());
      // QImage::Format_RGB32 is B, G, R, pad in memory on little-endian machines.
      char format[] = "bgr0";
      mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, extent},
                                   {MPV_RENDER_PARAM_SW_FORMAT, format},
                                   {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                   {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv.render(params);
    }
    node->setTexture(window->createTextureFromImage(frame));
    node->setRect(surface->boundingRect());
    return node;
  }

 private:
  MpvDrawing mpv;
  QImage frame;
};

VideoSurface::VideoSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent), bridge(std::make_shared<SurfaceLink>()) {
  bridge->item = this;
  // videoRect() depends on the item's size, so a resize has to be announced like a change in the
  // player.
  connect(this, &QQuickItem::widthChanged, this, &VideoSurface::changed);
  connect(this, &QQuickItem::heightChanged, this, &VideoSurface::changed);
}

// Gives back the player's output first, then cuts the link under the lock, waiting for a post in
// progress. A renderer that outlives the item still shares the link and finds it empty.
VideoSurface::~VideoSurface() {
  detachOutput();
  software.reset();
  std::lock_guard lock(bridge->mutex);
  bridge->item = nullptr;
}

void VideoSurface::setPlayer(VideoPlayer* player) {
  if (player == current) return;
  disconnect(playerConnection);
  current = player;
  wasDisposed = player && player->disposed();
  if (player) {
    // changed() also fires for each position update, so the binding is renewed only when the
    // disposed state flips; otherwise drawing would restart constantly.
    playerConnection = connect(player, &VideoPlayer::changed, this, [this] {
      if (current && current->disposed() != wasDisposed) {
        wasDisposed = current->disposed();
        rebind();
      }
      Q_EMIT changed();
    });
  }
  rebind();
}

void VideoSurface::rebind() {
  // Must come before the new binding reports ready, so that the old player's count drops and a
  // file opened there later waits for a surface again.
  detachOutput();
  ++generation;
  isReady = false;
  update();
  Q_EMIT changed();
}

mpv_handle* VideoSurface::liveHandle() const {
  return current && !current->disposed() ? current->handle() : nullptr;
}

// Fits the video into the item with its aspect kept and centres it. For 1920 x 1080 in 800 x 600
// the height is 450, giving (0, 75, 800, 450). In 800 x 300 that height is too large, so h = 300
// and w is about 533. Empty while a size is unknown.
QRectF VideoSurface::videoRect() const {
  if (!current || current->videoWidth() <= 0 || current->videoHeight() <= 0 || width() <= 0 || height() <= 0)
    return {};
  const double aspect = double(current->videoWidth()) / current->videoHeight();
  double w = width(), h = w / aspect;
  if (h > height()) {
    h = height();
    w = h * aspect;
  }
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

QQuickFramebufferObject::Renderer* VideoSurface::createRenderer() const { return new MpvRenderer(bridge); }

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
  QQuickWindow* view = window();
  // The base class draws through an OpenGL framebuffer, which the software renderer does not have.
  if (!view || view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
    return QQuickFramebufferObject::updatePaintNode(old, data);
  if (!software) software = std::make_unique<SoftwareVideoOutput>(bridge);
  return software->update(this, old);
}

void VideoSurface::rendererReady(quint64 g) {
  // Skips a context of an earlier binding and a second report for the same one, so this surface
  // counts as one output.
  if (g != generation || isReady || !current) return;
  isReady = true;
  // Remembered apart from `current`, which setPlayer() changes before detachOutput() runs; the
  // count is thus taken from the player that received it.
  attachedTo = current;
  current->noteOutput(true);
  Q_EMIT changed();
}

void VideoSurface::detachOutput() {
  if (attachedTo) attachedTo->noteOutput(false);
  attachedTo = nullptr;
}

void VideoSurface::frameRendered(quint64 g) {
  // A late frame of the previous player must not mark the new one's first frame as shown.
  if (g != generation || !current) return;
  current->noteFrameRendered();
}
