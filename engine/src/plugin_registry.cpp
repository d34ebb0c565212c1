/*
 * Creates a registrar the first time a key is asked for, noting that order, and returns the same
 * one afterwards.
 */
#include "engine/plugin_registry.h"

namespace engine {

PluginRegistrar* PluginRegistry::registrarFor(const QString& key) {
  auto it = registrars.find(key);
  if (it == registrars.end()) {
    it = registrars.emplace(key, std::make_unique<PluginRegistrar>(key, bus)).first;
    order.append(key);
  }
  return it->second.get();
}

}  // namespace engine
