#include "engine/engine_view.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickView>
#include <QThreadPool>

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

namespace {
struct Opened {
  std::shared_ptr<AppLibrary> library;
  PatchLoad load;
};

// Chooses the library (an installed patch, else the bundled one) and opens it; a patch that does
// not open gives way to the bundled library, with the reason in the load's note.
Opened open(const QString& bundled) {
  Opened out{nullptr, PatchLoad{bundled, 0, {}}};
  try {
    out.load = choosePatch(PatchConfig::fromDeployment(), bundled);
  } catch (const PatchError& e) {
    out.load.note = QString::fromUtf8(e.what());
  }
  out.library = std::make_shared<AppLibrary>(out.load.libraryPath);
  if (!out.library->entry() && out.load.patch > 0) {
    out.load.note = QStringLiteral("installed patch could not be opened: ") + out.library->error();
    out.load.patch = 0;
    out.library = std::make_shared<AppLibrary>(bundled);
  }
  return out;
}
}  // namespace

void EngineViewController::run(std::function<void(const QString& failure)> ran) {
  const QString dir =
      project.libraryDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : project.libraryDirectory;
  QPointer<EngineViewController> self(this);
  QThreadPool::globalInstance()->start([self, bundled = appLibraryPath(dir), ran = std::move(ran)] {
    Opened opened = open(bundled);
    // A controller gone meanwhile runs nothing; the library stays loaded, as it always does.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, opened = std::move(opened), ran] {
          if (self) self->enter(opened.library, opened.load, ran);
        },
        Qt::QueuedConnection);
  });
}

void EngineViewController::enter(std::shared_ptr<AppLibrary> opened, const PatchLoad& load,
                                 const std::function<void(const QString&)>& ran) {
  library = std::move(opened);
  if (!library->entry()) {
    ran(library->error());
    return;
  }
  context.loadedPatch = load.patch;
  context.patchNote = load.note;
  context.arguments = project.entryArguments;
  context.messenger = bus->appSide();
  context.view = window.get();
  library->entry()(&context);
  ran({});
}

}  // namespace engine
