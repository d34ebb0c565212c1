#pragma once
// The demo's notices and check-in: the service's notice read keys, the cloud check-in and its
// receipts, and the site's check-in for every account; now and then (every few minutes, a
// handful of times) something new for the signed-in account: a reply to one of its comments, a
// like, a mention in a chat room.
#include <memory>

class FakeServer;
class DemoAccounts;
class DemoComments;

struct DemoNotices;
std::shared_ptr<DemoNotices> demoNotices(FakeServer& site, FakeServer& service, DemoAccounts& accounts,
                                         DemoComments& comments);
