#pragma once
// Which scene graph the window draws with. Machines without a GPU (virtual machines, remote
// desktops) run OpenGL on Mesa's software rasteriser, which compiles every shader on the CPU at
// start and charges each repaint; there Qt Quick's software renderer is faster. With a real GPU
// OpenGL stays.
#include <QByteArray>

namespace host_platform {

// True for the renderer strings of Mesa's CPU rasterisers (llvmpipe, softpipe, swrast).
bool softwareRasteriser(const QByteArray& glRenderer);

// Called once, after the application exists and before the first window. Leaves a backend that
// the environment names (QT_QUICK_BACKEND, QSG_RHI_BACKEND) alone. Returns true when it chose the
// software renderer.
bool chooseSceneGraph();

}  // namespace host_platform
