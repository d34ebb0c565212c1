#pragma once
// A C library the client opens when it first calls one of its functions, not when libApp.so
// loads: its libraries are then mapped and relocated off the start's path, on the thread that first
// needs them. The functions the client calls are defined with the library's own declarations and
// forward to the opened library; without it they return what the library itself returns on failure.
#include <dlfcn.h>

namespace lazy_library {

// The library by its shared-object name, opened once; null (with a warning naming `user`) when it
// cannot be opened.
void* open(const char* soname, const char* user);

template <typename Function>
Function resolve(void* library, Function, const char* name) {
  return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

}  // namespace lazy_library

// Each definition checks itself against the library's declaration of the same name. `library` is a
// function returning the handle.
#define LYRANO_LAZY_FORWARD(library, result, name, parameters, arguments, fallback) \
  extern "C" result name parameters {                                               \
    static const auto real = lazy_library::resolve(library(), &name, #name);        \
    if (!real) return fallback;                                                     \
    return real arguments;                                                          \
  }
#define LYRANO_LAZY_FORWARD_VOID(library, name, parameters, arguments)       \
  extern "C" void name parameters {                                          \
    static const auto real = lazy_library::resolve(library(), &name, #name); \
    if (real) real arguments;                                                \
  }
