#pragma once
// The demo service's identity session and follows over the catalogue's authors, some of whom the
// demo user follows already and two who follow back.
class FakeServer;

void serveDemoFollows(FakeServer& service);
