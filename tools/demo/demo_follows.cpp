#include "demo_follows.h"

#include "fake_server.h"
#include "fake_service_follows.h"

void serveDemoFollows(FakeServer& service) {
  // Lives as long as the demo server.
  static FakeFollowService follows(service);
  constexpr qint64 me = 1024;  // the demo's signed-in user
  follows.addPerson(2048, QStringLiteral("云栖"));
  follows.addPerson(3072, QStringLiteral("拾光"));
  follows.addPerson(4096, QStringLiteral("阿檬"));
  follows.follow(me, 2048);
  follows.follow(me, 3072);
  follows.follow(2048, me);
  follows.follow(4096, me);
}
