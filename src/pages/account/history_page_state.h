#pragma once
// The account's reading history kept on this machine, newest first: its rows are shaped like site
// posts, so the shared post grid shows them with the cards of every post list. HistoryPage.qml is
// its view.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "core/state/app_state.h"
#include "ui/record_list_model.h"

class HistoryPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(RecordListModel* model READ model CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit HistoryPageState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  RecordListModel* model() const { return rows; }
  bool empty() const { return rows->count() == 0; }

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  void rebuild();

  QPointer<AppState> state;
  RecordListModel* rows = nullptr;
  QString shownKey;
};
