#pragma once
// The engine view controller: owns the message bus, the plug-in registry and the view, loads App
// and runs its entry with the project's arguments.
#include <QObject>
#include <QString>
#include <memory>

#include "engine/messenger.h"
#include "engine/plugin_registry.h"
#include "engine/project.h"

class QQuickView;

namespace engine {

class AppLibrary;

class EngineViewController : public QObject {
  Q_OBJECT
 public:
  explicit EngineViewController(EngineProject project, QObject* parent = nullptr);
  ~EngineViewController() override;

  QQuickView* view() const;
  BinaryMessenger* messenger() const;  // the host's end
  PluginRegistry* registry() const;
  // Loads App and calls its entry. Returns false (with the reason in `error`) when App cannot be
  // loaded; the view then stays empty.
  bool run(QString* error = nullptr);

 private:
  EngineProject project;
  std::unique_ptr<MessageBus> bus;
  std::unique_ptr<PluginRegistry> plugins;
  std::unique_ptr<QQuickView> window;
  std::unique_ptr<AppLibrary> library;
  EntryContext context;
};

}  // namespace engine
