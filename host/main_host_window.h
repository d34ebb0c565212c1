#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QQmlComponent;

namespace engine {
class EngineViewController;
}
class LyranoNativeBridge;

// The one main window: the engine's view, sized and titled, with the native bridge it owns.
class MainHostWindow {
 public:
  explicit MainHostWindow(QStringList entryArguments);
  ~MainHostWindow();
  // Sets the window up, registers the plug-ins, creates the bridge, shows the window and runs App
  // as soon as it is loaded. `failed` gets the reason when App cannot be loaded, always after
  // awake() has returned.
  void awake(std::function<void(const QString& failure)> failed);
  engine::EngineViewController* controller() const { return engineView.get(); }

 private:
  QStringList arguments;
  std::unique_ptr<engine::EngineViewController> engineView;
  std::unique_ptr<LyranoNativeBridge> nativeBridge;
  QPointer<QQmlComponent> quickTypes;  // until it has compiled
};
