#pragma once
// The demo service's identity session and follows over the catalogue's authors and the demo's
// accounts: each account follows a few authors already, and a few follow it back.
class FakeServer;
class FakeFollowService;

// The identity service stays for the life of the demo server; the chat and private messages
// resolve their bearer tokens through it.
FakeFollowService& serveDemoFollows(FakeServer& service);
