#pragma once
// The entry of a bench that draws Qt Quick windows: offscreen where there is no display, under
// the software scene graph the host picks on this machine, inside a GUI application. `prepare`
// runs once the application exists, `finish` after the last bench, before it goes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <functional>

namespace bench {

inline int windowedMain(int argc, char** argv, const std::function<void()>& prepare = {},
                        const std::function<void()>& finish = {}) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  if (prepare) prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (finish) finish();
  return 0;
}

}  // namespace bench
