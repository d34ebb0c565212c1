#pragma once
// "消息提醒": the notices the engine keeps, newest first, with the ways to the site's reply list
// and the private inbox and "本机全部已读". NoticeCenterPage.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "core/notices/app_notice.h"
#include "core/state/app_state.h"

// The rows of the notice centre, rebuilt from the engine on each of its changes.
class NoticeListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the notice centre")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { KeyRole = Qt::UserRole + 1, TitleRole, LabelRole, LineRole, BodyRole, IconRole, ReadRole };
  using QAbstractListModel::QAbstractListModel;

  void reset(const QList<AppNotice>& notices, bool previews);
  int count() const { return int(rows.size()); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();

 private:
  QList<AppNotice> rows;
  bool withPreviews = false;
};

class NoticeCenterState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(NoticeListModel* model READ model CONSTANT)
  Q_PROPERTY(int unread READ unread NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)

 public:
  explicit NoticeCenterState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  NoticeListModel* model() { return &rows; }
  int unread() const;
  QString status() const;

  Q_INVOKABLE void readAll();
  // A tap on a row: read, then its route through the scope of `context`.
  Q_INVOKABLE void open(int row, QQuickItem* context);

 Q_SIGNALS:
  void changed();

 private:
  void rebuild();

  QPointer<AppState> state;
  NoticeListModel rows;
  QMetaObject::Connection engineChanged;
};
