#pragma once
// The demo's private messages: three conversations of the demo user with catalogue authors (one
// unread, one with a picture), members who answer a new message a moment later and now and then
// write first, and authors who have not enabled private messages.
class FakeServer;
class FakeFollowService;
class FakeChatImages;

// `images` is the chat picture store the messages' pictures live in.
void serveDemoMessages(FakeServer& service, FakeFollowService& follows, FakeChatImages& images);
