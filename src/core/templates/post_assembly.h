#pragma once
// A task turned into what the rest of the client consumes: the post title, the body laid out in
// the template's section order, the introduction, the editor's draft record, the texts that may
// go to an AI service with the user's secrets taken out, and the summary kept as a memory.
// Nothing here changes the task.
#include <QString>
#include <QStringList>

#include "base/json.h"

namespace dynamic_templates {

QString dynamicTitle(const Json& task);
QString dynamicBody(const Json& task);
QString dynamicDescription(const Json& task);
Json dynamicEditorSnapshot(const Json& task, qint64 owner);
QString dynamicAiInstruction(const Json& task, const QString& instruction);
QString dynamicMemorySummary(const Json& task, qint64 postId, const QString& status);

// What stands in the place of a secret in anything sent to an AI service.
inline constexpr char16_t secretMark[] = u"[已保存在本机]";

// Extraction codes, unpacking passwords, the proof address and download addresses of the task,
// longest first.
QStringList dynamicSecrets(const Json& task);
// `text` with every secret of the task replaced by the mark (longest first, as plain text).
QString dynamicRedact(const Json& task, const QString& text);
// The segments {id, text} of an AI request with the secrets replaced in every text.
Json dynamicAiSegments(const Json& task, const Json& segments);
// An AI edit of a segment whose original held secrets: the marks put back, in the order the
// secrets stood in the original, when the edit kept exactly as many marks; otherwise the edit
// unchanged (a mark left in the text shows the user what to fill in, and no secret is guessed).
QString dynamicRestoreSecrets(const Json& task, const QString& original, const QString& edited);

}  // namespace dynamic_templates
