#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QQuickView>

#include "engine/app_loader.h"

namespace engine {

EngineViewController::EngineViewController(EngineProject p, QObject* parent)
    : QObject(parent),
      project(std::move(p)),
      bus(std::make_unique<MessageBus>()),
      plugins(std::make_unique<PluginRegistry>(bus->hostSide())),
      window(std::make_unique<QQuickView>()) {
  window->setResizeMode(QQuickView::SizeRootObjectToView);
}

EngineViewController::~EngineViewController() {
  // The view's QML refers to App's objects: tear it down while App is still loaded.
  window.reset();
}

QQuickView* EngineViewController::view() const { return window.get(); }
BinaryMessenger* EngineViewController::messenger() const { return bus->hostSide(); }
PluginRegistry* EngineViewController::registry() const { return plugins.get(); }

bool EngineViewController::run(QString* error) {
  const QString dir = project.libraryDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : project.libraryDirectory;
  library = std::make_unique<AppLibrary>(appLibraryPath(dir));
  if (!library->entry()) {
    if (error) *error = library->error();
    return false;
  }
  context.arguments = project.entryArguments;
  context.messenger = bus->appSide();
  context.view = window.get();
  library->entry()(&context);
  return true;
}

}  // namespace engine
