#pragma once
// What the engine is started with and what App's entry receives.
#include <QString>
#include <QStringList>

class QQuickView;

namespace engine {
class BinaryMessenger;

struct EngineProject {
  QStringList entryArguments;
  // Where the engine looks for libApp.so; the program's own directory when empty.
  QString libraryDirectory;
};

// Passed to App's entry. Pointers stay valid for the life of the engine.
struct EntryContext {
  QStringList arguments;
  BinaryMessenger* messenger = nullptr;  // App's end
  QQuickView* view = nullptr;            // the window App draws into
  int loadedPatch = 0;                   // the code patch running, 0 for the bundled library
  QString patchNote;                     // why a staged or installed patch was not used, or empty
};

// The name of App's one exported C entry.
inline constexpr const char* entrySymbol = "lyrano_app_main";
using EntryFunction = void (*)(const EntryContext*);

}  // namespace engine
