/*
 * Copies the arguments into the options and sets a factory that makes a new NoPatchEngine on each
 * call.
 */
#include "state_helper.h"

#include "no_patch_engine.h"

AppState::Options stateOptions(const QString& directory, BrowseCache* cache,
                               std::function<QDateTime()> clock) {
  AppState::Options options;
  options.supportDirectory = directory;
  options.cache = cache;
  options.clock = std::move(clock);
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  return options;
}
