#pragma once
// Helpers the shared views bind to.
#include <QtQml/qqmlregistration.h>
#include <QObject>

class SharedViews : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Shared)
  QML_SINGLETON
 public:
  using QObject::QObject;
  // Floating messages are at most 480 wide, and never wider than the window less 32.
  Q_INVOKABLE static int snackBarWidth(int windowWidth);
};
