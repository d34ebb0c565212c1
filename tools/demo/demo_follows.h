#pragma once
// The demo service's identity session and follows: a few site authors who post, some of whom the
// demo user follows already and one who follows back.
class FakeServer;

void serveDemoFollows(FakeServer& service);
