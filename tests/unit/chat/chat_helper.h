#pragma once
// A signed-in state against a fake site and the stateful chat service on loopback: the site signs
// in user 1024, the service makes identities (follow service) and runs both rooms.
#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "base/json.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_server.h"
#include "fake_service_chat.h"
#include "fake_service_follows.h"
#include "fake_service_messages.h"

class AppState;
class BrowseCache;

struct ChatHost {
  ChatHost();
  ~ChatHost();
  engine::MessageBus bus;
  engine::MethodChannel storage;
  engine::MethodChannel notifications;
  engine::MethodChannel platform;
  QMap<QString, QString> vault;
};

struct ChatSite {
  ChatSite();
  ~ChatSite();
  // Signs in and, when asked, makes the service identity too.
  void signIn(bool identity = true);

  static constexpr qint64 me = 1024;
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<ChatHost> host;
  std::unique_ptr<FakeServer> site;
  std::unique_ptr<FakeServer> service;
  std::unique_ptr<FakeFollowService> follows;
  std::unique_ptr<FakeChatImages> images;
  std::unique_ptr<FakeChatService> chat;
  std::unique_ptr<FakePrivateService> privates;  // users 1024, 2048 and 3072 have it enabled
  std::unique_ptr<BrowseCache> cache;
  std::unique_ptr<AppState> state;
};

// QCOMPARE cannot take JSON values (their conversions make its overloads ambiguous).
#define JSON_COMPARE(actual, expected)                                                                \
  do {                                                                                                \
    const Json jsonActual = (actual);                                                                 \
    const Json jsonExpected = (expected);                                                             \
    QVERIFY2(jsonActual == jsonExpected, (jsonActual.dump() + " != " + jsonExpected.dump()).c_str()); \
  } while (false)
