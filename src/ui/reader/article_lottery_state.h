#pragma once
// The lottery card of an article: the site's lottery info, taking part after a confirmation, and
// the winners once published. Every load is numbered; only the newest, for the user it started
// with, may change the card.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <functional>

#include "base/json.h"
#include "core/state/app_state.h"

class ArticleLotteryState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qint64 lotteryId READ lotteryId WRITE setLotteryId NOTIFY changed)
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  // The card: where messages and the confirmation appear.
  Q_PROPERTY(QQuickItem* view MEMBER context NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString background READ background NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QVariantList prizes READ prizes NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(QString deadline READ deadline NOTIFY changed)
  Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
  Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY changed)
  Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)

 public:
  explicit ArticleLotteryState(QObject* parent = nullptr);

  qint64 lotteryId() const { return id; }
  void setLotteryId(qint64 value);
  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  // Tests: the clock, the confirmation and the floating message (else the shared ones at the view).
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;
  void setClock(std::function<QDateTime()> clock) { now = std::move(clock); }
  void setConfirm(Confirm confirm) { ask = std::move(confirm); }
  void setNotify(std::function<void(const QString&)> notify) { tell = std::move(notify); }

  bool loading() const { return isLoading; }
  bool busy() const { return isBusy; }
  QString message() const { return failure; }
  const Json& info() const { return current; }
  QString name() const;
  QString background() const;
  QString description() const;
  QVariantList prizes() const;
  QString countLine() const;
  QString deadline() const;
  QString stateLine() const;
  QString buttonText() const;
  QString buttonIcon() const;
  bool buttonEnabled() const;

  Q_INVOKABLE void load();
  // The card's button: the winners when published, else taking part.
  Q_INVOKABLE void press();
  QCoro::Task<> participate();
  QCoro::Task<> winners();

 Q_SIGNALS:
  void changed();
  // The winners dialog's text.
  void winnersShown(const QString& text);

 private:
  QCoro::Task<> loading(int number, qint64 uid);
  QCoro::Task<Json> fetchInfo(qint64 uid);
  bool live(int number, qint64 uid) const;
  void accountMaybeChanged();
  bool published() const;
  bool participated() const;

  qint64 id = 0;
  QPointer<AppState> state;
  qint64 uid = -1;
  QPointer<QQuickItem> context;
  std::function<QDateTime()> now;
  Confirm ask;
  std::function<void(const QString&)> tell;
  int counter = 0;
  Json current = Json::object();
  bool isLoading = true;
  bool isBusy = false;
  QString failure;
};
