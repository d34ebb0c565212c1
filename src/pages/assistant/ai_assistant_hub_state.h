#pragma once
// The AI assistant's hub: the section "资料与翻译" (the dialog state) and the section "编辑与检查"
// (the submission workbench, embedded), the switch between them and what becomes of a result.
// Opened from the editor with its values; the record goes back to it (`takeResult`).
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <optional>

#include "core/ai/ai_draft.h"
#include "core/editor/editor_snapshot.h"
#include "core/state/app_state.h"
#include "look/desk_scope.h"
#include "pages/assistant/ai_assistant_dialog_state.h"
#include "ui/page_feedback.h"

class AiAssistantHubState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(AiAssistantDialogState* dialog READ dialog CONSTANT)
  Q_PROPERTY(int section READ section NOTIFY changed)
  Q_PROPERTY(bool switching READ switching NOTIFY changed)
  // The current workbench's number (a new one is made when it changes) and what it opens with.
  Q_PROPERTY(int workbenchCount READ workbenchCount NOTIFY changed)
  Q_PROPERTY(QVariantMap workbenchOpening READ workbenchOpening NOTIFY changed)
  // The scope of the assistant's content: the same state, and routes opened from inside first
  // close the assistant, then go to the scope around it.
  Q_PROPERTY(DeskScope* scope READ scope NOTIFY appStateChanged)

 public:
  explicit AiAssistantHubState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);
  AiAssistantDialogState* dialog() const { return first; }
  int section() const { return shown; }
  bool switching() const { return isSwitching; }
  int workbenchCount() const { return benchCount; }
  QVariantMap workbenchOpening() const { return benchOpening; }
  DeskScope* scope() const { return innerScope; }

  // What the editor hands over: {title, body, cover, kind, aiImages, sources, categories, postId,
  // snapshot: {text, start, end, html}}.
  Q_INVOKABLE void openWith(const QVariantMap& editor);
  // The same from C++ (tests).
  struct EditorValues {
    QString title;
    QString body;
    QString cover;
    QString kind = QStringLiteral("other");
    bool aiImages = false;
    Json sources = Json::array();
    QList<qint64> categories;
    qint64 postId = 0;
    std::optional<EditorSnapshot> snapshot;
  };
  void open(EditorValues editor);
  const EditorValues& editorValues() const { return given; }

  // The import the assistant closed with (for the editor), taken once.
  std::optional<AiImport> result() { return std::exchange(outcome, std::nullopt); }
  // The same for the view: an AiImportPtr, or nothing.
  Q_INVOKABLE QVariant takeResult();
  QCoro::Task<> selectSection(int index);
  Q_INVOKABLE void startSelectSection(int index);
  // The workbench applied a change ({organizedHtml, metadata}).
  Q_INVOKABLE void takeChange(const QVariantMap& change);
  // The close button: nothing goes to the editor.
  Q_INVOKABLE void dismiss();

  // Tests answer the floating messages themselves.
  shared::Feedback& feedbackHooks() { return said; }

 Q_SIGNALS:
  void appStateChanged();
  void changed();
  // The assistant is done: with an import (`result`) or without one.
  void finished(bool imported);

 private:
  void takeImport();
  void finish(AiImport record);

  QPointer<AppState> state;
  QPointer<QQuickItem> view;
  DeskScope* innerScope = nullptr;
  AiAssistantDialogState* first;
  shared::Feedback said = shared::Feedback::at(nullptr, QStringLiteral("assistant"));
  bool closed = false;
  EditorValues given;
  int shown = 0;
  bool isSwitching = false;
  int benchCount = 0;
  QString benchInput;  // the JSON key of what the current workbench opened with
  bool benchFromDraft = false;
  QString benchBody;
  Json benchMaterials = Json::array();
  QVariantMap benchOpening;
  std::optional<AiImport> outcome;
};
