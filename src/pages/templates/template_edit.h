#pragma once
// The AI edit of a task's introduction: the introduction cut into numbered text segments, the
// user's instruction and those segments sent to the built-in service or the user's own endpoint as
// a "command" task, and the checked answer put back into the segments. Download cards, external
// links, the purchase proof and the source links stay on this machine; so do the stored codes,
// passwords and download addresses, which are masked in everything sent. A refused, failed or
// cancelled call leaves the task exactly as it was.
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include "base/json.h"
#include "core/submission/workbench_exchange.h"

class TemplatesPage;

namespace templates_page {

// Rewrites the open task's introduction by `instruction` (inside a running step) and replies in
// the chat with what happened and the model's notes.
QCoro::Task<> applyAiInstruction(QPointer<TemplatesPage> page, QString instruction);
// "AI 按要求修改": the edit with the last message sent, as a step.
QCoro::Task<> aiEdit(QPointer<TemplatesPage> page);
// One "command" task to the model the account's AI settings choose; the checked reply.
QCoro::Task<WorkbenchReply> runWorkbench(QPointer<TemplatesPage> page, Json request);
// The chat-completion body for the user's endpoint.
Json editChatBody(const QString& model, const Json& request);

}  // namespace templates_page
