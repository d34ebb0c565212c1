#pragma once
// The values the AI assistant derives from its sources and draft: the links it accepts, the line
// after an extraction, the built-in budget, the default title, the organised body, the import
// record, and the local draft an import becomes when no editor is waiting for it.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/json.h"
#include "core/ai/ai_draft.h"

namespace assistant {

inline constexpr int maxSources = 3;
inline constexpr qint64 sourceCacheSeconds = 21600;
inline constexpr qsizetype builtinBatches = 8;
inline constexpr qsizetype builtinRequestBytes = 200000;

// The links field split at runs of white space; ApiFailure 400 unless 1 to 3 links.
QStringList splitLinks(const QString& field);
// "source:v2:" + owner + ":" + the link as typed.
QString sourceCacheKey(qint64 owner, const QString& link);
// The status line after an extraction.
QString extractionStatus(const Json& sources, bool manual);
// Image and video blocks of one source.
int blockCount(const Json& source, const char* kind);
// ApiFailure 413 when the built-in service cannot take the request whole.
void checkBuiltinBudget(const Json& request);

// The draft's title with the DLsite ids of its sources.
QString defaultTitle(const std::optional<AiDraft>& draft);
// The draft's body, headed by the confirmed work facts when there are any.
QString organizedBody(const AiDraft& draft, const Json& facts);

struct ImportChoices {
  bool replaceTitle = true;
  bool importBody = true;
  bool replaceCover = false;
  bool appendBody = true;
  std::optional<QSet<qint64>> categories;
  QString kind;
  bool aiImages = false;
  QString title;
  std::optional<QString> proofUrl;
};
// The record handed to the editor: the draft with its organised body (when there are facts) and
// the sources it came from.
AiImport importRecord(const AiDraft& draft, const Json& facts, const Json& sourceMaterials,
                      const ImportChoices& choices);
// Whether the import only appends the body (and so needs no confirmation).
bool appendOnly(const ImportChoices& choices);

}  // namespace assistant
