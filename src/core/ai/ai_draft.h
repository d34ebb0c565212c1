#pragma once
// The validated draft of a submission produced on the AI side, and the record the assistant hands
// to the post editor.
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include "base/json.h"

class AiDraft {
 public:
  // The only way to make a draft from untrusted JSON; ApiFailure on anything malformed. The draft
  // keeps only the keys it checked.
  static AiDraft parse(const Json& draft);
  // A draft the client composed itself from the user's own body (an edit of the workbench): no
  // model wrote it, so there is nothing to check.
  static AiDraft local(Json draft) { return AiDraft(draft.is_object() ? std::move(draft) : Json::object()); }

  // The same draft with a body the client arranged itself from this draft and the user's own
  // material (escaped where it came from outside); it replaces the draft's own body.
  AiDraft withOrganizedBody(const QString& html) const;
  // The same draft carrying the source materials the editor keeps with the post.
  AiDraft withSourceMaterials(const Json& materials) const;

  const Json& draft() const { return value; }
  QString body() const;
  QString title() const;
  QString cover() const;  // the first source cover beginning with "https://", else empty

 private:
  explicit AiDraft(Json draft) : value(std::move(draft)) {}
  Json value;
};

struct AiImport {
  AiDraft draft;
  bool replaceTitle = false;
  bool importBody = false;
  bool replaceCover = false;
  bool appendBody = false;
  std::optional<QSet<qint64>> categories;
  QString guideKind;
  bool guideAiImages = false;
  bool wholeBody = false;
  std::optional<QString> title;
  std::optional<QString> proofUrl;
};

// Shared between the assistant and the editor that applies what it returns.
using AiImportPtr = std::shared_ptr<const AiImport>;
Q_DECLARE_METATYPE(AiImportPtr)

namespace ai {
// Escapes & < > " ' and / for HTML text and attribute values.
QString aiEscape(const QString& text);
// The same escape, appended to `out` (one builder for a whole document).
void appendEscaped(QString& out, QStringView text);
// The work kinds and the labels of the assistant's kind chooser, in order.
const QList<QPair<QString, QString>>& workKinds();
}  // namespace ai
