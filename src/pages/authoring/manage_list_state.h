#pragma once
// "投稿与管理": the user's own site posts of one status, with search and pages, preview, edit,
// trash and restore. ManageList.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "base/json.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "ui/async_pane_state.h"
#include "ui/page_feedback.h"
#include "ui/record_list_model.h"

namespace manage_list {
inline constexpr int perPage = 15;
// The route's status when it is one of the six, else "publish".
QString pageStatus(const DeskRoute& route);
Json listParameters(const DeskRoute& route, qint64 uid);
// The rows of the answer that belong to `uid`, as cards for the page's status.
Json cards(const Json& answer, qint64 uid, const QString& status);
// Where "查看草稿" / "查看作品" goes.
DeskRoute previewRoute(qint64 id, const QString& status);
}  // namespace manage_list

class ManageListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(RecordListModel* model READ model CONSTANT)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QVariantList statusChips READ statusChips CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit ManageListState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value);
  QQuickItem* context() const { return feedback.context; }
  void setContext(QQuickItem* item);
  AsyncPaneState* pane() const { return loader; }
  RecordListModel* model() const { return rows; }
  QString status() const { return manage_list::pageStatus(current); }
  QVariantList statusChips() const;
  bool empty() const;
  shared::Feedback& feedbackHooks() { return feedback; }

  Q_INVOKABLE void newPost();
  Q_INVOKABLE void chooseStatus(const QString& status);
  Q_INVOKABLE void search(const QString& text);
  Q_INVOKABLE void openPage(int page);
  Q_INVOKABLE void view(qint64 id);
  Q_INVOKABLE void edit(qint64 id);
  Q_INVOKABLE void trashOrRestore(qint64 id) { feedback.launch(trashOrRestorePost(id)); }
  QCoro::Task<> trashOrRestorePost(qint64 id);

 Q_SIGNALS:
  void changed();

 private:
  void configure();
  void rebuild();

  QPointer<AppState> state;
  DeskRoute current;
  bool routeGiven = false;
  bool started = false;
  shared::Feedback feedback = shared::Feedback::at(nullptr, QStringLiteral("authoring"));
  AsyncPaneState* loader;
  RecordListModel* rows;
};
