#pragma once
// The follow button's controller: the status towards one peer (given by a list row, or asked of
// the service), and the toggle with consent first and a confirmation before an unfollow.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include "base/json.h"
#include "social_identity.h"

class AppState;

class FollowButtonState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
  Q_PROPERTY(qint64 peerId READ peerId WRITE setPeerId NOTIFY changed)
  Q_PROPERTY(QVariant profile READ profile WRITE setProfile NOTIFY changed)
  Q_PROPERTY(QVariant status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(bool hidden READ hidden NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)

 public:
  explicit FollowButtonState(QObject* parent = nullptr);
  ~FollowButtonState() override;

  QObject* appStateObject() const;
  void setAppStateObject(QObject* state);
  QQuickItem* view() const { return item; }
  void setView(QQuickItem* value);
  qint64 peerId() const { return peer; }
  void setPeerId(qint64 value);
  QVariant profile() const { return profileValue; }
  void setProfile(const QVariant& value);
  QVariant status() const { return statusValue; }
  void setStatus(const QVariant& value);

  bool hidden() const;
  QString label() const;
  QString iconName() const;
  bool enabled() const { return !busy; }
  bool following() const { return isFollowing; }
  bool followsYou() const { return peerFollows; }
  bool known() const { return isKnown; }

  // When the button first gets its state: keeps the profile and takes the given status or asks.
  Q_INVOKABLE void start();
  Q_INVOKABLE void toggle();
  QCoro::Task<> load();
  QCoro::Task<> runToggle();

  // Tests answer the questions and collect the messages; by default the kit's dialog and the
  // window's message host over the view.
  void setPrompts(following::Confirm confirm, following::Message message);

 Q_SIGNALS:
  void changed();

 private:
  bool mounted() const;
  bool takeStatus(const QVariant& value);
  following::Confirm confirmer() const;
  following::Message messenger() const;

  QPointer<AppState> state;
  QPointer<QQuickItem> item;
  qint64 peer = 0;
  QVariant profileValue;
  QVariant statusValue;
  bool begun = false;
  bool isFollowing = false;
  bool peerFollows = false;
  bool busy = false;
  bool isKnown = false;
  int request = 0;
  bool alive = true;
  following::Confirm confirmOverride;
  following::Message messageOverride;
};
