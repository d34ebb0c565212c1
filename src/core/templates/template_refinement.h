#pragma once
// The AI call of a template refinement: the request goes to the user's own chat-completion
// endpoint or to the built-in service, and the raw reply comes back for
// parseDynamicTemplateProposal. Consent and the page's guards are the caller's.
#include <qcoro/qcorotask.h>

#include <QString>

#include "base/json.h"

class AiTransport;

namespace dynamic_templates {

// The fixed system message sent with a refinement to a user's endpoint.
QString refinementInstructions();
// The chat-completion body of a refinement request.
Json refinementChatBody(const QString& model, const Json& request);

// Sends the request: to `settings`' own endpoint when its "custom" is true, else to the built-in
// service with `token`. The reply is the answer's text (own endpoint) or the service's "result"
// (text or object). ApiFailure 413 for a request over 12000 bytes, 400 for an own endpoint that is
// not configured or whose address is unusable, 502 for an answer without a choice.
QCoro::Task<Json> sendTemplateRefine(AiTransport& transport, Json settings, QString token, Json request);

}  // namespace dynamic_templates
