#pragma once
// The state's tests run over the shared host double (test::FakeHost) with options of their own.
#include <QDateTime>
#include <functional>

#include "core/state/app_state.h"
#include "fake_host.h"

class BrowseCache;

// Options of a state under test: its own directory and cache, an optional clock, and a patch
// engine that is not available (so start-up checks no patches).
AppState::Options stateOptions(const QString& directory, BrowseCache* cache,
                               std::function<QDateTime()> clock = {});
