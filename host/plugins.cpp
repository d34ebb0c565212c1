#include "plugins.h"

#include "engine/plugin_registry.h"

// On this platform App reaches files, images, video, SQLite, the opener and the screen saver
// through Qt in its own process, so the plug-ins hold a registrar and serve nothing themselves.
void registerGeneratedPlugins(engine::PluginRegistry* registry) {
  for (const char* key : pluginKeys) registry->registrarFor(QString::fromLatin1(key));
}
