#pragma once
// The editor's "AI 投稿助手": what the assistant opens with (the post's fields and a snapshot of
// the body with its selection) and the application of the record it returns. A record arriving
// after the body changed, after an account switch or for a page that is gone changes nothing.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include "core/ai/ai_draft.h"
#include "pages/authoring/post_editor_state.h"

namespace editor_assistant {

// The post's values after an import, or the message that refuses it; nothing of the editor is
// touched here.
struct Applied {
  QString refusal;  // non-empty: show it, change nothing
  std::optional<QString> body;
  std::optional<QString> title;
  std::optional<QString> cover;
  std::optional<QList<qint64>> categories;
  QString kind;
  bool aiImages = false;
  bool guide = false;  // kind and AI-images flag taken from the record
  Json sourceMaterials = Json::array();
};
Applied apply(const AiImport& record, const QString& currentBody, const Json& habits);

}  // namespace editor_assistant

class EditorAssistantEntry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PostEditorState* editor READ editor WRITE setEditor NOTIFY editorChanged)

 public:
  explicit EditorAssistantEntry(QObject* parent = nullptr);
  PostEditorState* editor() const { return owner; }
  void setEditor(PostEditorState* value);

  // The values the assistant opens with ({} while the editor is busy); remembers the body and
  // the signed-in user to check the result against.
  Q_INVOKABLE QVariantMap opening();
  // The assistant's result (an AiImportPtr, or nothing).
  Q_INVOKABLE void apply(const QVariant& result);
  void applyRecord(const AiImport& record);

 Q_SIGNALS:
  void editorChanged();

 private:
  QPointer<PostEditorState> owner;
  QString openedBody;
  qint64 openedUid = 0;
};
