#pragma once
// The engine view controller: owns the message bus, the plug-in registry and the view, loads App
// and runs its entry with the project's arguments.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "engine/messenger.h"
#include "engine/plugin_registry.h"
#include "engine/project.h"

class QQuickView;

namespace engine {

class AppLibrary;
struct PatchLoad;

class EngineViewController : public QObject {
  Q_OBJECT
 public:
  explicit EngineViewController(EngineProject project, QObject* parent = nullptr);
  ~EngineViewController() override;

  QQuickView* view() const;
  BinaryMessenger* messenger() const;  // the host's end
  PluginRegistry* registry() const;
  // Loads App on a worker thread, then calls its entry on this one. `ran` comes on this thread,
  // always after run() has returned: with an empty reason once the entry has returned, or with
  // why App could not be loaded (the view then stays empty). Opening libApp.so takes the dynamic
  // loader ~15 ms, which this thread spends drawing the window's first frame and answering the QML
  // engine's loader thread instead: that thread waits for this one once for every module it
  // imports.
  void run(std::function<void(const QString& failure)> ran);

 private:
  // On this thread, with what the worker opened: runs App's entry, or reports why it cannot.
  void enter(std::shared_ptr<AppLibrary> opened, const PatchLoad& load,
             const std::function<void(const QString&)>& ran);

  EngineProject project;
  std::unique_ptr<MessageBus> bus;
  std::unique_ptr<PluginRegistry> plugins;
  std::unique_ptr<QQuickView> window;
  std::shared_ptr<AppLibrary> library;
  EntryContext context;
};

}  // namespace engine
