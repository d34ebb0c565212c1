#pragma once
// The demo service's built-in AI tasks for the dynamic templates page ("/ai/v3/task"): an AI edit
// of a task's introduction that tightens every paragraph to its first sentence, deterministic so
// the demo shows the same result every time. (The work's store page, the task's source, is the
// demo AI's game-store interface.)
class FakeServer;

void serveDemoTemplates(FakeServer& service);
