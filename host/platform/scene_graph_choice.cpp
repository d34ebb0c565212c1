#include "platform/scene_graph_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace host_platform {

bool softwareRasteriser(const QByteArray& glRenderer) {
  const QByteArray name = glRenderer.toLower();
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast"})
    if (name.contains(cpu)) return true;
  return false;
}

namespace {
// Mesa reaches a GPU through a DRM render node, NVIDIA's own driver through its device files;
// with neither, OpenGL can only be software and asking it (loading the driver) is not needed.
bool mayHaveGpu() {
  return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty() ||
         QFileInfo::exists(QStringLiteral("/dev/nvidia0"));
}

QByteArray glRendererName() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  QByteArray out = name ? QByteArray(name) : QByteArray();
  context.doneCurrent();
  return out;
}
}  // namespace

bool chooseSceneGraph() {
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
    return false;
  // No display of our own (offscreen self-checks) keeps Qt's own choice.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  const bool software = !mayHaveGpu() || softwareRasteriser(glRendererName());
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return software;
}

}  // namespace host_platform
