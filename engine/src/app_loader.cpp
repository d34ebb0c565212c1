#include "engine/app_loader.h"

#include <dlfcn.h>
#include <QDir>
#include <QFile>

namespace engine {

AppLibrary::AppLibrary(const QString& path) : libraryPath(path) {
  if (!QFile::exists(path)) {
    failure = QStringLiteral("App library not found: ") + path;
    return;
  }
  handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    failure = QString::fromLocal8Bit(dlerror());
    return;
  }
  entryFunction = reinterpret_cast<EntryFunction>(dlsym(handle, entrySymbol));
  if (!entryFunction) failure = QStringLiteral("App library has no entry: ") + path;
}

AppLibrary::~AppLibrary() {
  // App's QML types and resources stay registered with Qt for the life of the process, so the
  // library is never unloaded.
}

QString appLibraryPath(const QString& directory) {
  return QDir(directory).filePath(QStringLiteral("libApp.so"));
}

}  // namespace engine
