#pragma once
// The demo's two chat rooms: a morning of real-shaped history (mentions, replies, a picture) and
// a few members who keep talking and answer the demo user when mentioned or replied to.
class FakeServer;
class FakeFollowService;
class FakeChatService;
class FakeChatImages;

struct DemoChat {
  FakeChatService* chat = nullptr;
  FakeChatImages* images = nullptr;
};

// `site` serves the members' avatars; the service gets the rooms and the chat pictures.
DemoChat serveDemoChat(FakeServer& site, FakeServer& service, FakeFollowService& follows);
