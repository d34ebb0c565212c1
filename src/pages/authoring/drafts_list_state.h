#pragma once
// "本机草稿": the account's local drafts in their stored order, opened in the editor or deleted.
// DraftsList.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "base/json.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "ui/page_feedback.h"
#include "ui/record_list_model.h"

namespace drafts_list {
// One row {key, title, line, id} of a stored entry; a value that is not a map is "未命名草稿".
Json entry(const std::string& key, const Json& record);
// The editor route of an entry.
DeskRoute editorRoute(const QString& key, const Json& record);
}  // namespace drafts_list

class DraftsListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(RecordListModel* model READ model CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit DraftsListState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value) {
    current = value;
    Q_EMIT changed();
  }
  QQuickItem* context() const { return feedback.context; }
  void setContext(QQuickItem* item);
  RecordListModel* model() const { return rows; }
  bool empty() const { return rows->count() == 0; }
  shared::Feedback& feedbackHooks() { return feedback; }

  Q_INVOKABLE void open(const QString& key);
  Q_INVOKABLE void remove(const QString& key) { feedback.launch(removeDraft(key)); }
  QCoro::Task<> removeDraft(QString key);

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();

  QPointer<AppState> state;
  DeskRoute current;
  shared::Feedback feedback = shared::Feedback::at(nullptr, QStringLiteral("authoring"));
  RecordListModel* rows;
};
