#pragma once
// Finds and opens libApp.so and resolves its entry.
#include <QString>
#include <memory>

#include "engine/project.h"

namespace engine {

class AppLibrary {
 public:
  // Opens `path` (RTLD_NOW | RTLD_LOCAL). On failure entry() is null and error() says why.
  explicit AppLibrary(const QString& path);
  ~AppLibrary();
  AppLibrary(const AppLibrary&) = delete;
  AppLibrary& operator=(const AppLibrary&) = delete;
  EntryFunction entry() const { return entryFunction; }
  const QString& error() const { return failure; }
  const QString& path() const { return libraryPath; }

 private:
  void* handle = nullptr;
  EntryFunction entryFunction = nullptr;
  QString failure;
  QString libraryPath;
};

// The library the engine should load from `directory`: libApp.so there. (A verified staged patch
// takes its place once patches exist.)
QString appLibraryPath(const QString& directory);

}  // namespace engine
