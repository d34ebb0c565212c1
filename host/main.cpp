// Lyrano: opens the window and lets the engine run App inside it.
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "desktop_identity.h"
#include "main_host_window.h"
#include "platform/proxy_snapshot.h"
#include "platform/scene_graph_choice.h"
#include "quit_on_signals.h"

int main(int argc, char** argv) {
  // The entry arguments are passed on untouched, in their order.
  QStringList entryArguments;
  for (int i = 1; i < argc; ++i) entryArguments.append(QString::fromLocal8Bit(argv[i]));
  // App rewrites the proxy variables for its patch updater; the system proxy is what they were now.
  host_platform::ProxySnapshot::capture();
  // Without a display (a build pipeline running a self-check) draw offscreen.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // File dialogs are the desktop's own through the XDG portal where one runs (the theme asks the
  // portal and falls back to Qt's dialogs when none answers); a theme the user chose stays.
  if (!std::getenv("QT_QPA_PLATFORMTHEME")) setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 1);

  QGuiApplication::setApplicationName(QStringLiteral("Lyrano"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("岚帆"));
  QGuiApplication::setDesktopFileName(desktop_identity::entryName);
  // Qt sees the program path only: the host interprets none of its arguments, they are App's.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  app.setQuitOnLastWindowClosed(true);
  host_platform::chooseSceneGraph();
  // The end of the desktop session quits as a closed window does: the settings are flushed.
  QuitOnSignals signalQuit;

  MainHostWindow window(entryArguments);
  window.awake([](const QString& failure) {
    std::fprintf(stderr, "Lyrano: %s\n", qPrintable(failure));
    QCoreApplication::exit(1);
  });
  return app.exec();
}
