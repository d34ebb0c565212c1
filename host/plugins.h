#pragma once
namespace engine {
class PluginRegistry;
}

// The registry keys of the plug-ins, in registration order.
inline constexpr const char* pluginKeys[] = {
    "FileSelectorPlugin",    // native open and save panels
    "AvifDecoderPlugin",     // AVIF image decoding
    "VideoLibrariesPlugin",  // libmpv and its codecs: registrar only
    "VideoOutputPlugin",     // video output into the window
    "PackageInfoPlugin",     // the application's name and version
    "SqlitePlugin",          // SQLite over a channel
    "UrlLauncherPlugin",     // opening an address with the system handler
    "WakelockPlugin",        // keeping the display awake
};

void registerGeneratedPlugins(engine::PluginRegistry* registry);
