/*
 * Builds the fake services around one shared service, fills in three people and the sign-in
 * answer, then starts the site. The fakes share one lookup from authorization to user, which goes
 * through follows. The state is inherited, so it would outlive this struct's own members; the
 * destructor therefore drops it first.
 */
#include "chat_helper.h"

#include "core/state/app_state.h"
#include "test_await.h"

namespace {
// Wraps the data in the site's answer form, with code 0.
FakeReply ok(Json data) { return FakeReply::json(Json{{"code", 0}, {"data", std::move(data)}}); }
}  // namespace

ChatSite::ChatSite() : follows(std::make_unique<FakeFollowService>(*service)) {
  // Captures this and reads follows at each call, so the fakes holding it must not be called once
  // follows is gone.
  auto who = [this](const QByteArray& authorization) { return follows->userOf(authorization); };
  images = std::make_unique<FakeChatImages>(*service, who);
  chat = std::make_unique<FakeChatService>(*service, who, [this](qint64 id) { return follows->person(id); });
  privates =
      std::make_unique<FakePrivateService>(*service, who, [this](qint64 id) { return follows->person(id); });
  for (qint64 id : {me, qint64(2048), qint64(3072)}) privates->enable(id);
  follows->addPerson(me, QStringLiteral("我"));
  follows->addPerson(2048, QStringLiteral("云栖"));
  follows->addPerson(3072, QStringLiteral("拾光"));
  site->on("GET", "/api/v1/auth/me", ok(Json{{"id", me}, {"nickname", "我"}}));
  start();
}

// The state goes before the fakes it may still be talking to.
ChatSite::~ChatSite() { state.reset(); }

void ChatSite::signIn(bool identity) {
  SignedInSite::signIn();
  // Waits for the identity, so a test can use it as soon as signIn returns; passing false leaves
  // the user signed in to the site only.
  if (identity) test::await(state->enableIdentity());
}
