#pragma once
// The demo service's AI refinement of a template ("/ai/v3/task" with the task "template_refine"):
// a deterministic proposal from the template's own rules and its example excerpt, answered as a
// fenced JSON text the way models answer. Other tasks go on to the routes registered before it.
class FakeServer;

void serveDemoTemplateRuns(FakeServer& service);
