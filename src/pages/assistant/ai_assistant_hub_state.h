#pragma once
// The AI assistant's hub: its one section "资料与翻译" (the dialog state) and what becomes of an
// import. Opened from the editor, the record goes back to it (`result`); opened on its own, the
// record becomes a new local draft that the editor opens.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>

#include "core/ai/ai_draft.h"
#include "core/state/app_state.h"
#include "pages/assistant/ai_assistant_dialog_state.h"

class AiAssistantHubState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(AiAssistantDialogState* dialog READ dialog CONSTANT)
  // On its own (a page): an import is kept as a local draft and the editor opens it.
  Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY appStateChanged)

 public:
  explicit AiAssistantHubState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);
  AiAssistantDialogState* dialog() const { return section; }
  bool standalone() const { return ownPage; }
  void setStandalone(bool on);

  // The import the assistant closed with (for the editor), taken once.
  std::optional<AiImport> result() { return std::exchange(outcome, std::nullopt); }
  // The local draft key of the last hand-off.
  const QString& lastDraftKey() const { return draftKey; }

  // Stores the record as the draft "ai-" + a nonce of the dialog's owner and opens the editor on it.
  QCoro::Task<> handOff(AiImport record);

  // The close button: nothing goes to the editor.
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void appStateChanged();
  // The assistant is done: with an import (`result`) or without one.
  void finished(bool imported);

 private:
  void takeImport();

  QPointer<AppState> state;
  QPointer<QQuickItem> view;
  AiAssistantDialogState* section;
  bool ownPage = false;
  std::optional<AiImport> outcome;
  QString draftKey;
};
