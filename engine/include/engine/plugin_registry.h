#pragma once
// Plug-ins get a registrar under their own key and reach App over channels of their own.
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "engine/messenger.h"

namespace engine {

class PluginRegistrar {
 public:
  PluginRegistrar(QString key, BinaryMessenger* messenger) : registryKey(std::move(key)), bus(messenger) {}
  const QString& key() const { return registryKey; }
  BinaryMessenger* messenger() const { return bus; }

 private:
  QString registryKey;
  BinaryMessenger* bus;
};

class PluginRegistry {
 public:
  explicit PluginRegistry(BinaryMessenger* messenger) : bus(messenger) {}
  // The same key always gives the same registrar.
  PluginRegistrar* registrarFor(const QString& key);
  // Keys in the order they were first asked for.
  QStringList keys() const { return order; }

 private:
  BinaryMessenger* bus;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars;
  QStringList order;
};

}  // namespace engine
