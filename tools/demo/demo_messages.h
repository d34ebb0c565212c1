#pragma once
// The demo's private messages: three conversations of the first account with catalogue authors
// (one unread, one with a picture) and a few of the other accounts, all in time order; members
// who answer a new message a moment later and now and then write first; and authors who have
// not enabled private messages.
class FakeServer;
class FakeFollowService;
class FakeChatImages;
class DemoAccounts;

// `images` is the chat picture store the messages' pictures live in; new messages now and then go
// to the signed-in account.
void serveDemoMessages(FakeServer& service, FakeFollowService& follows, FakeChatImages& images,
                       DemoAccounts& accounts);
