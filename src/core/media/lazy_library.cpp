/*
 * Opens a shared library with its functions bound immediately and its symbols kept private,
 * logging dlerror's text on failure.
 */
#include "core/media/lazy_library.h"

#include <QtGlobal>

namespace lazy_library {

void* open(const char* soname, const char* user) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) qWarning("%s: %s could not be loaded (%s)", user, soname, dlerror());
  return library;
}

}  // namespace lazy_library
