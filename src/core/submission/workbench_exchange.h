#pragma once
// The workbench's AI contract: the fixed system instruction, the task request built from a post's
// segments and its sources, the two ways it is sent (the service's built-in task endpoint or the
// user's chat-completion endpoint), and the strict reading of the model's reply. A reply can only
// replace the text of segments that were sent; check tasks may not edit at all, and work facts
// survive only with verbatim evidence from the source they cite.
#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "base/json.h"

class AiTransport;

// The validated reply of one workbench task.
struct WorkbenchReply {
  Json edits = Json::array();     // the reply's edit objects as sent ({"id", "text", "kind"?})
  Json metadata = Json::array();  // {label, value, source_id, evidence}, only items with evidence
  QStringList notes;              // at most 24

  Json toJson() const;  // {"edits", "metadata", "notes"} in this order
};

namespace submission_workbench {

inline constexpr qsizetype kMaxEditText = 12000;  // UTF-16 units of one edit's text
inline constexpr int kMaxNotes = 24;
inline constexpr qsizetype kBuiltinRequestBytes = 12000;
inline constexpr qsizetype kCustomRequestBytes = 200000;

// The system message of every workbench task sent to a user's chat-completion endpoint.
QString workbenchInstruction();

// The seven tasks that can call an AI, and the three of them that only check.
bool aiTask(const QString& task);
bool checkTask(const QString& task);

// One {url, text} per source material ("facts", a line break, "text", trimmed), then the pasted
// source text when it is not blank. The index of an entry is the "source_id" of work facts.
Json requestSources(const Json& materials, const QString& pasted);

// {"request_id", "task", "title", "instruction", "segments", "sources"} with a fresh request id.
Json taskRequest(const QString& task, const QString& title, const QString& instruction, const Json& segments,
                 const Json& sources);
// The body for the user's endpoint: the instruction as system message, the request as user
// message, and "max_tokens" when an answer limit is given (the workbench's 8000; the assistant's
// category check sends none).
Json chatCompletionRequest(const QString& model, const Json& request, std::optional<int> maxTokens = 8000);
// ApiFailure 413 when the request's JSON exceeds what the chosen route takes; nothing is cut.
void checkRequestSize(const Json& request, bool custom);

// The model's raw reply (a text, possibly fenced, or decoded JSON) checked against the request
// that was sent. ApiFailure 502 with the message for the user when it cannot be used.
WorkbenchReply parseWorkbench(const Json& raw, const Json& request);

// The raw reply of the built-in task endpoint ("result" of the service's answer).
QCoro::Task<Json> sendBuiltinTask(AiTransport& transport, QString token, Json request);
// The raw reply of the user's endpoint (the first choice's message content); 502 without choices.
QCoro::Task<Json> sendCustomTask(AiTransport& transport, QUrl endpoint, QString key, QString model,
                                 Json request);

}  // namespace submission_workbench
