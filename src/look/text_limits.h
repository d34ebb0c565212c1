#pragma once
// Code-point limits for text fields (QML counts UTF-16 units; the client's limits count code points).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class TextLimits : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE int count(const QString& text) const;
  Q_INVOKABLE QString truncate(const QString& text, int maximum) const;
};
