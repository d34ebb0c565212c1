#pragma once
// The account's reading history kept on this machine, newest first, as a list model of post-shaped
// rows. HistoryPage.qml is its view.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "core/state/app_state.h"
#include "pages/account/account_rows_model.h"

class HistoryPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(AccountRowsModel* model READ model CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit HistoryPageState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  AccountRowsModel* model() const { return rows; }
  bool empty() const { return rows->count() == 0; }

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  void rebuild();

  QPointer<AppState> state;
  AccountRowsModel* rows = nullptr;
  QString shownKey;
};
