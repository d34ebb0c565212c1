#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QQuickView>

#include "engine/app_loader.h"
#include "engine/patch_updater.h"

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
  const QString dir =
      project.libraryDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : project.libraryDirectory;
  const QString bundled = appLibraryPath(dir);
  PatchLoad load{bundled, 0, {}};
  try {
    load = choosePatch(PatchConfig::fromDeployment(), bundled);
  } catch (const PatchError& e) {
    load.note = QString::fromUtf8(e.what());
  }
  library = std::make_unique<AppLibrary>(load.libraryPath);
  if (!library->entry() && load.patch > 0) {
    load.note = QStringLiteral("installed patch could not be opened: ") + library->error();
    load.patch = 0;
    library = std::make_unique<AppLibrary>(bundled);
  }
  if (!library->entry()) {
    if (error) *error = library->error();
    return false;
  }
  context.loadedPatch = load.patch;
  context.patchNote = load.note;
  context.arguments = project.entryArguments;
  context.messenger = bus->appSide();
  context.view = window.get();
  library->entry()(&context);
  return true;
}

}  // namespace engine
