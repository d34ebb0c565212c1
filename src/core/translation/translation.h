#pragma once
// The translation core: a job over public source pages and pasted material, the pieces and batches
// a translator gets, the strict check of a translator's reply, and the way back from translated
// pieces (or a translated service draft) to article blocks and post HTML.
//
// Everything here is a pure function of its arguments. Titles are never translated; images and
// videos never reach a translator and come back as the source had them.
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "base/json.h"

namespace translation {

// Longest piece and batch, in UTF-16 code units, and the most pieces a batch holds.
inline constexpr qsizetype pieceUnits = 800;
inline constexpr qsizetype batchUnits = 800;
inline constexpr qsizetype batchPieces = 40;

struct TranslationPiece {
  QString id;  // "0", "1", … over the whole job
  QString text;
};

// The pieces of one list of sources, built once and never changed.
class TranslationPlan {
 public:
  using Batch = std::span<const TranslationPiece>;

  explicit TranslationPlan(const Json& sources);
  TranslationPlan(const TranslationPlan&) = delete;  // batches point into the pieces
  TranslationPlan& operator=(const TranslationPlan&) = delete;

  const std::vector<TranslationPiece>& pieces() const { return allPieces; }
  const std::vector<Batch>& batches() const { return allBatches; }
  // "source index:block number" → the ids of that block's pieces, in order.
  QStringList pieceIds(const QString& key) const;
  bool hasEntry(const QString& key) const { return ranges.contains(key); }
  // One batch as the translator gets it: [{"id", "text"}, …].
  static Json batchJson(Batch batch);

  // The translated draft map; ApiFailure 502 when a piece has no translation. The sources are the
  // ones the plan was built from.
  Json assemble(const Json& sources, const QString& type, const QMap<QString, QString>& translations) const;

  // Where each block's pieces are: first piece index and count. Kept as JSON by callers that hold a
  // plan across a boundary (the AI transport's job), and turned back with assembleFrom.
  struct Range {
    qsizetype first = 0;
    qsizetype count = 0;
  };
  Json rangesJson() const;
  static Json assembleFrom(const Json& ranges, const Json& sources, const QString& type,
                           const QMap<QString, QString>& translations);

 private:
  std::vector<TranslationPiece> allPieces;
  std::vector<Batch> allBatches;
  QHash<QString, Range> ranges;
};

// A new job: {"request_id", "type", "sources" [{"url", "title", "cover", "blocks"}], "material"}.
Json translationRequest(const Json& sources, const QString& material, const QString& type,
                        const QString& requestId);
// The copy sent to the built-in service: no source titles, no video blocks.
Json builtinBodyOnlyRequest(const Json& request);
// The request's sources, copied, with a non-blank material appended to the first source as one
// paragraph: what every route plans and assembles over.
Json workingSources(const Json& request);
// One batch's translations by piece id, covering exactly the batch's ids; ApiFailure otherwise.
QMap<QString, QString> parseTranslations(const Json& reply, const Json& batch);
// The built-in service's draft with the sources' own titles, images and videos put back.
Json restoreOriginalSourceTitles(const Json& serviceDraft, const Json& request);
// Article blocks as post HTML, one fragment per line.
QString orderedBody(const Json& blocks);
// The system message of every translation batch sent to a user's endpoint.
const QString& translatorInstruction();

}  // namespace translation
