#pragma once
// The demo service's answers to the workbench's built-in AI tasks (see FakeWorkbenchService).
class FakeServer;

void serveDemoWorkbench(FakeServer& service);
