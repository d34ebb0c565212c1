#pragma once
// The host's side of the channels the application state uses: a secure storage kept in a map
// (with switches to make it fail) and a notification channel that records "configure".
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "engine/messenger.h"
#include "engine/method_channel.h"

struct FakeHost {
  FakeHost();
  ~FakeHost();

  engine::MessageBus bus;
  engine::MethodChannel storage;
  engine::MethodChannel notifications;

  QMap<QString, QString> vault;
  bool vaultFails = false;        // every call fails as a locked keychain does
  QSet<QString> failingDeletes;   // deleting these keys fails
  QStringList vaultCalls;         // "read key", "write key", "delete key" in order (diagnostics left out)
  QList<QVariantMap> configures;  // arguments of every "configure"
  bool notificationsFail = false;
  bool notificationsMissing = false;

  // Calls for these keys get no answer until release(): the state can be made to go away while
  // it waits for the keychain.
  QSet<QString> heldKeys;
  QList<std::function<void()>> held;
  void release();

 private:
  void answerStorage(const engine::MethodCall& call, engine::MethodResult result);
};

#include <QDateTime>
#include <functional>

#include "core/state/app_state.h"

class BrowseCache;

// Options of a state under test: its own directory and cache, an optional clock, and a patch
// engine that is not available (so start-up checks no patches).
AppState::Options stateOptions(const QString& directory, BrowseCache* cache,
                               std::function<QDateTime()> clock = {});
