#pragma once
// The scope above a subtree of signed-in views: the application state and the navigation callback.
// An item carries it in its `deskScope` property; views below reach it through shared::stateOf and
// shared::openRoute. Its `changed` fires on every change of the state and of the shell's route, so
// whatever binds to it rebuilds.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <functional>

#include "core/state/app_state.h"
#include "desk_route.h"

class DeskScope : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell and the views that show pages outside it")
  Q_PROPERTY(AppState* state READ state NOTIFY changed)

 public:
  using Open = std::function<void(const DeskRoute&)>;
  DeskScope(AppState* state, Open open, QObject* parent = nullptr);

  AppState* state() const { return appState; }
  Q_INVOKABLE void open(const DeskRoute& route);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<AppState> appState;
  Open navigate;
};
