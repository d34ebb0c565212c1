#pragma once
// A signed-in state against a fake site and the stateful chat service on loopback: the site signs
// in user 1024, the service makes identities (follow service) and runs both rooms.
#include <memory>

#include "base/json.h"
#include "fake_service_chat.h"
#include "fake_service_follows.h"
#include "fake_service_messages.h"
#include "site_fixture.h"

struct ChatSite : SignedInSite {
  ChatSite();
  ~ChatSite();
  // Signs in and, when asked, makes the service identity too.
  void signIn(bool identity = true);

  std::unique_ptr<FakeFollowService> follows;
  std::unique_ptr<FakeChatImages> images;
  std::unique_ptr<FakeChatService> chat;
  std::unique_ptr<FakePrivateService> privates;  // users 1024, 2048 and 3072 have it enabled
};

// QCOMPARE cannot take JSON values (their conversions make its overloads ambiguous).
#define JSON_COMPARE(actual, expected)                                                                \
  do {                                                                                                \
    const Json jsonActual = (actual);                                                                 \
    const Json jsonExpected = (expected);                                                             \
    QVERIFY2(jsonActual == jsonExpected, (jsonActual.dump() + " != " + jsonExpected.dump()).c_str()); \
  } while (false)
