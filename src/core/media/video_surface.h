#pragma once
// The picture of a VideoPlayer in Qt Quick, drawn by mpv's render API: into an OpenGL framebuffer
// under the OpenGL scene graph, into an image on the CPU under Qt Quick's software renderer.
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QRectF>
#include <memory>

#include "core/media/video_player.h"

struct SurfaceLink;
class SoftwareVideoOutput;

class VideoSurface : public QQuickFramebufferObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(VideoPlayer* player READ player WRITE setPlayer NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QRectF videoRect READ videoRect NOTIFY changed)

 public:
  explicit VideoSurface(QQuickItem* parent = nullptr);
  ~VideoSurface() override;

  VideoPlayer* player() const { return current.data(); }
  void setPlayer(VideoPlayer* player);
  // True once mpv draws into this surface for the current player.
  bool ready() const { return isReady; }
  // Where the picture lies inside the item (fitted, centred); empty while the size is unknown.
  QRectF videoRect() const;

  Renderer* createRenderer() const override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

  // For the renderer, while the scene graph synchronises (the GUI thread waits then).
  mpv_handle* liveHandle() const;
  quint64 binding() const { return generation; }
  const std::shared_ptr<SurfaceLink>& link() const { return bridge; }
  // Posted by the renderer; calls for an earlier binding are ignored.
  void rendererReady(quint64 generation);
  void frameRendered(quint64 generation);

 Q_SIGNALS:
  void changed();

 private:
  void rebind();
  void detachOutput();

  QPointer<VideoPlayer> current;
  QPointer<VideoPlayer> attachedTo;  // the player told that this surface draws it
  QMetaObject::Connection playerConnection;
  std::shared_ptr<SurfaceLink> bridge;
  std::unique_ptr<SoftwareVideoOutput> software;  // only under the software renderer
  quint64 generation = 1;
  bool isReady = false;
  bool wasDisposed = false;
};
