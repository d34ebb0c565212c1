#pragma once
// The demo's two chat rooms: a morning of real-shaped history (mentions of the demo's accounts,
// replies, a picture) and a few members who now and then say something and answer an account that
// mentions them or replies to them.
#include <QtGlobal>

class FakeServer;
class FakeFollowService;
class FakeChatService;
class FakeChatImages;

struct DemoChat {
  FakeChatService* chat = nullptr;
  FakeChatImages* images = nullptr;
};

// The service gets the rooms and the chat pictures; the members are people of `follows`.
DemoChat serveDemoChat(FakeServer& service, FakeFollowService& follows);
// A member mentions the account in room 1 now (a chat-mention notice for it).
void mentionInChat(qint64 account);
